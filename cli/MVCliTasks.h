// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <vector>

#include "core/TMVTask.h"

// The task-list subcommands of movrel-cli: tasks, schedule, unschedule, scheduler, urls, mark,
// report, delete, rename, copy-url. Each reads its own arguments and returns the exit status.
namespace mv::cli
{

using TaskCommand = int (*)(const std::vector<std::string> &args);

// The subcommand that args[0] names, or nullptr when it is none of these.
TaskCommand findTaskCommand(const std::vector<std::string> &args);

// The task file that a TASK argument names: a ".mvt" path (absolute or from the current
// folder), a "category/name", or a task name in the last category. A name that names no task
// file gives the path it would have (which does not exist).
std::string resolveTaskFile(const std::string &task);

// The run dialog's question on the terminal, for a task that ran before (it has a URL list) when
// standard input is a terminal. NotAsked leaves mode as it was.
enum class RunModeAnswer { NotAsked, Chosen, Cancelled };
RunModeAnswer askRunModeOnTerminal(TMVTask &task, RunMode &mode);

// The --help lines of these subcommands.
std::string taskCommandsHelp();

} // namespace mv::cli
