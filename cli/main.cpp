// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "archive/MVZip.h"
#include "cli/MVCliCommands.h"
#include "cli/MVCliConsole.h"
#include "cli/MVCliHelp.h"
#include "cli/MVCliOptions.h"
#include "cli/MVCliTasks.h"
#include "cli/MVCliZip.h"
#include "core/TMVApp.h"
#include "platform/MVUserInterface.h"

int main(int argc, char **argv)
{
    // A file-size limit makes a write fail with EFBIG, which stops the run like a full disk,
    // instead of killing the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("movrel-cli"));
    ZipPage().TracksRunEntries = false; // no window shows the tree of a run's archive
    std::vector<std::string> args(argv + 1, argv + argc);
    // "COMMAND --help" prints that command's own usage, whatever else the line holds.
    if (const auto usage = mv::cli::commandUsage(args)) {
        std::cout << *usage;
        return mv::cli::ExitCompleted;
    }
    // The task-list subcommands read their own arguments.
    if (const mv::cli::TaskCommand taskCommand = mv::cli::findTaskCommand(args))
        return taskCommand(args);
    // So do the Zip subcommands.
    if (!args.empty() && args[0] == "zip")
        return mv::cli::zipMain(args);

    auto parsed = mv::cli::parseArguments(args);
    if (!parsed) {
        std::cerr << "movrel-cli: " << parsed.error() << std::endl;
        return mv::cli::ExitBadArguments;
    }
    const mv::cli::Options &options = parsed.value();
    mv::cli::ConsoleUI ui(options.yes);
    ui.setVerbosity(options.quiet     ? mv::cli::ConsoleUI::Verbosity::Quiet
                    : options.verbose ? mv::cli::ConsoleUI::Verbosity::Verbose
                                      : mv::cli::ConsoleUI::Verbosity::Normal);
    if (!options.logFile.empty() && !ui.openLog(options.logFile)) {
        ui.error("cannot write the log file " + options.logFile);
        return mv::cli::ExitCannotRun;
    }
    SetUI(&ui);
    int rc = mv::cli::ExitBadArguments;
    try {
        switch (options.command) {
        case mv::cli::Command::Help:
            std::cout << mv::cli::helpText();
            rc = mv::cli::ExitCompleted;
            break;
        case mv::cli::Command::Version:
            std::cout << "movrel-cli " << MovrelVersion << std::endl;
            rc = mv::cli::ExitCompleted;
            break;
        case mv::cli::Command::SelfTest:
            rc = mv::cli::commandSelfTest(ui);
            break;
        case mv::cli::Command::Get:
            rc = mv::cli::commandGet(options, ui);
            break;
        case mv::cli::Command::Run:
            rc = mv::cli::commandRun(options, ui);
            break;
        case mv::cli::Command::None:
            break;
        }
    } catch (const std::exception &e) {
        ui.error(std::string("error: ") + e.what());
        rc = mv::cli::ExitCannotRun;
    }
    SetUI(nullptr);
    return rc;
}
