// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "cli/MVCliTasks_shared.h"

#include <iostream>

#include "cli/MVCliOptions.h"
#include "cli/MVCliTasks.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"

namespace mv::cli
{

namespace
{

// The console, asking its questions on the terminal when there is one and --yes was not given.
class AskingConsoleUI : public ConsoleUI
{
public:
    explicit AskingConsoleUI(bool assumeYes)
        : ConsoleUI(assumeYes)
        , m_assumeYes(assumeYes)
    {
    }

    TModalResult MessageDlg(const std::string &text, TMsgDlgType type, TMsgDlgButtons buttons) override
    {
        // A plain OK message offers no choice, and with --yes or without a terminal the base class
        // answers, so piped input is never read as a reply.
        if (buttons == TMsgDlgButtons::OK || m_assumeYes || !stdinIsTerminal())
            return ConsoleUI::MessageDlg(text, type, buttons);
        clearProgressLine();
        std::cerr << "movrel-cli: " << text << " [y/N] " << std::flush;
        std::string answer;
        // At end of input the answer stays empty, which counts as a refusal like any other word
        // than "y" or "yes".
        std::getline(std::cin, answer);
        answer = mv::lowerCase(mv::trim(answer));
        if (answer == "y" || answer == "yes")
            return TModalResult::mrYes;
        return buttons == TMsgDlgButtons::YesNo ? TModalResult::mrNo : TModalResult::mrCancel;
    }

private:
    bool m_assumeYes;
};

} // namespace

// With `known` = {"--dir": 1}, the words {"add", "--dir", "x", "--", "--y"} give options["--dir"]
// = {"x"} and positional = {"--y"}. args[0] is read only to begin the error messages, so the
// caller must pass at least that word when an error is possible.
mv::Result<TaskArgs> parseTaskArgs(const std::vector<std::string> &args,
                                   const std::map<std::string, int> &known,
                                   int minPositional,
                                   int maxPositional)
{
    using Fail = mv::Result<TaskArgs>;
    TaskArgs a;
    bool optionsEnd = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &word = args[i];
        if (optionsEnd || !mv::startsWith(word, "--")) {
            a.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnd = true; // what follows are URLs or names, even when they begin with "--"
            continue;
        }
        if (word == "--yes") {
            a.yes = true;
            continue;
        }
        const auto it = known.find(word);
        if (it == known.end())
            return Fail::fail(args[0] + ": unknown option " + word + " (try --help)");
        // Refusing repeats means an option's vector holds exactly the number of values that
        // `known` asks for.
        if (a.has(word))
            return Fail::fail(args[0] + ": " + word + " is given twice");
        // With 3 words and the option at index 1, one value fits (1 + 1 < 3), but two do not (1 +
        // 2 >= 3).
        if (i + size_t(it->second) >= args.size())
            return Fail::fail(args[0] + ": " + word + " needs " + std::to_string(it->second)
                              + (it->second == 1 ? " value" : " values"));
        // The entry is created even for an option that takes no values, which is what makes has()
        // true for a bare flag.
        std::vector<std::string> &values = a.options[word];
        for (int v = 0; v < it->second; ++v)
            values.push_back(args[++i]);
    }
    const int n = int(a.positional.size());
    if (n < minPositional || (maxPositional >= 0 && n > maxPositional))
        return Fail::fail(args[0] + ": wrong number of arguments (try --help)");
    return a;
}

int badArguments(const std::string &message)
{
    std::cerr << "movrel-cli: " << message << std::endl;
    return ExitBadArguments;
}

// `ui` refers to what uiHolder owns, so uiHolder must stay declared before it. The console is
// installed before the setup and the loading, so it is already in place while both run.
TaskSession::TaskSession(const TaskArgs &args, bool askOnTerminal)
    : uiHolder(askOnTerminal ? std::make_unique<AskingConsoleUI>(args.yes) : std::make_unique<ConsoleUI>(args.yes))
    , ui(*uiHolder)
{
    SetUI(&ui);
    FirstRunSetup();
    list.LoadActiveTasks(false);
}

TaskSession::~TaskSession()
{
    // This runs before the members are destroyed, so the program is not left pointing at a console
    // that is gone.
    SetUI(nullptr);
}

TMVTask *TaskSession::task(const std::string &name)
{
    const std::string path = resolveTaskFile(name);
    if (!mv::fileExists(path)) {
        ui.error("no such task: " + name + " (" + path + ")");
        return nullptr;
    }
    TMVTask *t = list.TaskForFile(path);
    list.ShowTaskRow(t);
    return t;
}

int TaskSession::refuse(const std::string &message)
{
    ui.error(message);
    return ExitCannotRun;
}

} // namespace mv::cli
