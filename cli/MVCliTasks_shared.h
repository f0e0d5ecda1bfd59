// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

// What the task-list subcommands share: their argument reader and the session they work in.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/MVCliConsole.h"
#include "platform/MVResult.h"
#include "scheduling/MVScheduler.h"

namespace mv::cli
{

// A subcommand's arguments: the words that are no options, and the options with their values.
struct TaskArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;
    bool yes = false;

    bool has(const std::string &option) const { return options.count(option) > 0; }
    const std::vector<std::string> &values(const std::string &option) const { return options.at(option); }
    std::string value(const std::string &option) const { return has(option) ? values(option).front() : std::string(); }
};

// Reads args[1...]: the options named in `known` with their number of values, "--yes", and
// between minPositional and maxPositional other words (maxPositional < 0: any number).
mv::Result<TaskArgs> parseTaskArgs(const std::vector<std::string> &args,
                                   const std::map<std::string, int> &known,
                                   int minPositional,
                                   int maxPositional);

// Says what is wrong with the arguments; the exit status for it.
int badArguments(const std::string &message);

// The program as one subcommand sees it: the console, the settings, the active tasks as
// "ActiveTasks.lst" lists them (so that saving a task here keeps the others listed), and the
// task list in which TASK arguments are found.
class TaskSession
{
public:
    // askOnTerminal: questions are asked on the terminal (unless --yes), not answered No.
    explicit TaskSession(const TaskArgs &args, bool askOnTerminal = false);
    ~TaskSession();

    // The task a TASK argument names, listed; nullptr (after the message) when there is none.
    TMVTask *task(const std::string &name);
    int refuse(const std::string &message); // the message, and ExitCannotRun

    std::unique_ptr<ConsoleUI> uiHolder;
    ConsoleUI &ui;
    TMVTaskList list;
};

int commandScheduler(const std::vector<std::string> &args);

} // namespace mv::cli
