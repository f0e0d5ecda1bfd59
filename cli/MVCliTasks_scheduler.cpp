// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// movrel-cli scheduler: the scheduler of the desktop program without its window, and the run
// dialog's question on the terminal.
#include <iostream>

#include <QDateTime>
#include <QEventLoop>

#include "cli/MVCliOptions.h"
#include "cli/MVCliSignals.h"
#include "cli/MVCliTasks.h"
#include "cli/MVCliTasks_shared.h"
#include "core/MVRunFolders.h"
#include "core/TMVApp.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVSchedule.h"
#include "scheduling/MVThreadSchedule.h"
#include "scheduling/MVdlgRunTaskModel.h"

namespace mv::cli
{

namespace
{

std::string stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// The category and name of a task file below the Tasks folder ("General/site").
std::string taskLabel(const TMVTask &task)
{
    const std::string tasks = App().TasksFolder;
    std::string path = task.FileName;
    if (mv::startsWith(path, tasks))
        path = path.substr(tasks.size());
    return mv::endsWith(path, ".mvt") ? path.substr(0, path.size() - 4) : path;
}

std::string endLine(const TMVTask &task, bool completed)
{
    std::string line = stamp() + (completed ? " completed " : " stopped ") + taskLabel(task) + ": "
                       + TMVTask::StatusText(task.Status) + ", " + std::to_string(task.PagesSaved - task.PageErrors)
                       + " pages, " + std::to_string(task.ResourcesSaved - task.ResourceErrors) + " resources, "
                       + std::to_string(task.PageErrors + task.ResourceErrors) + " errors";
    if (task.Status == TaskStatus::Scheduled)
        line += "; next run " + mv::dateTimeText(task.NextRun);
    return line;
}

} // namespace

int commandScheduler(const std::vector<std::string> &args)
{
    auto parsed = parseTaskArgs(args, {{"--paced", 0}}, 0, 0);
    if (!parsed)
        return badArguments(parsed.error());
    ConsoleUI ui(parsed.value().yes);
    // The desktop program and this command would both start the tasks of one home.
    auto schedulerLock = mv::lockScheduler();
    if (!schedulerLock) {
        ui.error(mv::schedulerHeldText(schedulerLock.error()));
        return ExitCannotRun;
    }
    SetUI(&ui);
    FirstRunSetup();
    // This process only: the desktop program's own choice stays as it was stored.
    App().FastMode = !parsed.value().has("--paced");
    int rc = ExitCompleted;
    {
        // The list outlives the run control, which stops a run when it goes.
        TMVTaskList list;
        TMVRunControl runControl;
        list.SetRunControl(&runControl);
        QObject::connect(&runControl, &TMVRunControl::runStarted, [&ui](TMVTask *task) {
            ui.print(stamp() + " started " + taskLabel(*task) + " (" + task->URL + ")");
        });
        QObject::connect(&runControl, &TMVRunControl::runEnded, [&ui](TMVTask *task, bool completed) {
            ui.print(endLine(*task, completed));
        });
        // As the desktop program starts: a run that ended with the program comes back
        // "Incomplete"; every scheduled task of every category is listed.
        list.LoadActiveTasks();
        list.cmbCategoryChange(ActiveTasksCategory);
        ui.note("scheduler: " + std::to_string(list.Rows().size()) + " scheduled tasks; Ctrl-C stops");

        QEventLoop loop;
        StopSignals stop([&loop] { loop.quit(); });
        TThreadSchedule scheduler([&list, &runControl] {
            // Tasks scheduled or changed by other programs meanwhile are taken in.
            list.RefreshFromFiles();
            ScheduleTick(list, runControl);
        });
        if (!StopSignals::received()) {
            scheduler.Start();
            loop.exec();
        }
        scheduler.TerminateAndWait();
        if (TMVTask *running = runControl.RunningTask()) {
            ui.note("stopping " + running->Name + "...");
            runControl.StopRun(running);
            rc = ExitStopped;
        }
    }
    SetUI(nullptr);
    return rc;
}

RunModeAnswer askRunModeOnTerminal(TMVTask &task, RunMode &mode)
{
    using Choice = TdlgRunTaskModel::Choice;
    const bool hasList = !task.UrlList.Empty() || mv::fileSize(task.DwnFile()) > 0;
    if (!hasList || !stdinIsTerminal())
        return RunModeAnswer::NotAsked;
    TdlgRunTaskModel dialog;
    dialog.FormShow(task);
    std::cerr << dialog.Caption << "\n" << dialog.Label1 << "\n";
    if (!dialog.lblServerSupport.empty())
        std::cerr << dialog.lblServerSupport << "\n";
    const Choice choices[] = {Choice::Restart, Choice::Resume, Choice::SmartUpdate, Choice::SmartRecovery};
    for (int i = 0; i < 4; ++i)
        std::cerr << "  " << i + 1 << ") " << TdlgRunTaskModel::ChoiceText(choices[i])
                  << (dialog.Enabled(choices[i]) ? "" : " (not offered)") << ": "
                  << TdlgRunTaskModel::Description(choices[i]) << "\n";
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::cerr << "Run how? [2, c to cancel] " << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer))
            return RunModeAnswer::Cancelled;
        answer = mv::lowerCase(mv::trim(answer));
        if (answer == "c" || answer == "q")
            return RunModeAnswer::Cancelled;
        const int pick = answer.empty()                                                 ? 2
                         : (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '4') ? answer[0] - '0'
                                                                                        : 0;
        if (pick > 0 && dialog.Click(choices[pick - 1])) {
            mode = TdlgRunTaskModel::RunModeOf(dialog.Selected);
            return RunModeAnswer::Chosen;
        }
    }
    return RunModeAnswer::Cancelled;
}

} // namespace mv::cli
