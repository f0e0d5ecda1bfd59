// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "cli/MVCliCommands.h"

#include <cstdlib>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "cli/MVCliConsole.h"
#include "cli/MVCliOptions.h"
#include "cli/MVCliRun.h"
#include "cli/MVCliTasks.h"
#include "core/MVRunFolders.h"
#include "core/MVTexts.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "engine/MVCookies.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "scheduling/MVQuickTask.h"

namespace mv::cli
{

namespace
{

std::string absolutePath(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

// The folder exists (or is made) and a file can be created in it.
bool writableFolder(const std::string &dir)
{
    if (!mv::forceDirectories(dir))
        return false;
    QTemporaryFile probe(QString::fromStdString(mv::includeTrailingPathDelimiter(dir))
                         + QStringLiteral(".movrel-XXXXXX"));
    return probe.open();
}

// Settings that shape this process's runs only: they are set on the settings object and never
// written to the store, so the desktop program's own choices stay as they are.
constexpr int MaxConnections = 16;

void applyProcessSettings(const Options &o)
{
    TMVApp &app = App();
    app.FastMode = !o.paced;
    // Fast mode uses every connection there is unless told otherwise: a slow server is where
    // parallel connections pay off. Paced runs keep the stored number, as the desktop program.
    if (o.connections)
        app.Connections = *o.connections;
    else if (!o.paced)
        app.Connections = MaxConnections;
    if (o.priority)
        app.Priority = *o.priority;
    if (o.proxyHost) {
        app.UseProxy = true;
        app.ProxyAddress = *o.proxyHost;
        app.ProxyPort = *o.proxyPort;
    }
    if (o.userAgent)
        app.UserAgent = *o.userAgent;
    if (o.caFile)
        app.CAFile = absolutePath(*o.caFile);
    if (o.noAds)
        app.NoAds = *o.noAds;
}

// The limits a task keeps for its later runs.
void applyTaskLimits(const Options &o, TMVTask &task)
{
    if (o.timeOut)
        task.TimeOut = *o.timeOut;
    if (o.limitRate)
        task.LimitRate = *o.limitRate;
    if (o.waitMs)
        task.WaitMs = *o.waitMs;
    if (o.randomWait)
        task.RandomWait = true;
    if (o.tries)
        task.Tries = *o.tries;
    if (!o.headers.empty())
        task.Headers = o.headers;
    if (o.loadCookies)
        task.LoadCookies = absolutePath(*o.loadCookies);
    if (o.saveCookies)
        task.SaveCookies = absolutePath(*o.saveCookies);
    if (o.robots)
        task.NoRobots = !*o.robots;
}

// The cookie files given can be used: the one to read is there and readable, the folder of
// the one to write exists.
bool cookieFilesUsable(const Options &o, ConsoleUI &ui)
{
    if (o.loadCookies) {
        if (auto jar = mv::CookieJar::loadFile(*o.loadCookies, 0); !jar) {
            ui.error(jar.error());
            return false;
        }
    }
    if (o.saveCookies) {
        const QFileInfo file(QString::fromStdString(absolutePath(*o.saveCookies)));
        if (!file.absoluteDir().exists() || file.isDir()) {
            ui.error("cannot write the cookie file " + file.absoluteFilePath().toStdString());
            return false;
        }
    }
    return true;
}

void applyProfileOptions(const Options &o, TMVProfile &profile)
{
    if (o.depth)
        profile.Depth = *o.depth;
    if (o.pageLocation)
        profile.PageLocation = uint8_t(*o.pageLocation);
    if (o.resourceLocation)
        profile.ResourceLocation = uint8_t(*o.resourceLocation);
    if (o.fileTypes)
        profile.FileTypes = *o.fileTypes;
    if (o.aggressive)
        profile.AggressiveParser = uint8_t(*o.aggressive);
    profile.IncludeFilters.insert(profile.IncludeFilters.end(), o.includeRules.begin(), o.includeRules.end());
    profile.ExcludeFilters.insert(profile.ExcludeFilters.end(), o.excludeRules.begin(), o.excludeRules.end());
}

std::string sitePassword(const std::string &user, ConsoleUI &ui)
{
    if (const char *env = std::getenv("MOVREL_PASSWORD"))
        return env;
    if (!stdinIsTerminal()) {
        ui.note("warning: no password for " + user + " (set MOVREL_PASSWORD); none is sent");
        return {};
    }
    return askPassword("Password for " + user + ": ");
}

int runTask(TMVTask &task, ConsoleUI &ui, const Options &o, std::unique_ptr<mv::FileLock> taskLock)
{
    const int storedConnections = App().Connections;
    applyProcessSettings(o);
    int rc = ExitCannotRun;
    {
        CliRun run(ui);
        rc = run.run(task, std::move(taskLock));
    }
    // A number of connections given for this run never reaches the store.
    App().Connections = storedConnections;
    return rc;
}

RunMode runModeOf(const std::string &word, TMVTask &task)
{
    if (word == "restart")
        return RunMode::Rerun;
    if (word == "update")
        return RunMode::SmartUpdate;
    if (word == "recover")
        return RunMode::SmartRecovery;
    if (word == "resume")
        return RunMode::Resume;
    // The run dialog offers Resume first; a task that never listed a URL can only start afresh.
    return mv::fileExists(task.DwnFile()) ? RunMode::Resume : RunMode::Rerun;
}

// A task of the category that copies this URL into the same place: the same folder in
// Personal Intranet mode, the Downloads folder's archives in Movrel mode. Nothing when there is
// none (or when --name asks for a task of its own name).
std::unique_ptr<TMVTask> findCopyTask(const std::string &url, const Options &o, const std::string &root)
{
    if (!o.name.empty() || o.map)
        return nullptr;
    const std::string category = o.category.empty() ? App().LastCategory : o.category;
    const QDir folder(QString::fromStdString(App().TasksFolder + category));
    for (const QString &file : folder.entryList({QStringLiteral("*.mvt")}, QDir::Files, QDir::Name)) {
        auto task = std::make_unique<TMVTask>();
        task->FileName = folder.filePath(file).toStdString();
        try {
            task->Load();
        } catch (const std::exception &) {
            continue; // a damaged task file is no match; its own run says what is wrong
        }
        std::string taskUrl = task->URL;
        if (taskUrl.empty() || !ValidateModernURL(taskUrl) || taskUrl != url || task->IntranetMode != !root.empty())
            continue;
        if (!root.empty()
            && mv::includeTrailingPathDelimiter(task->Destination) != mv::includeTrailingPathDelimiter(root))
            continue;
        return task;
    }
    return nullptr;
}

} // namespace

int commandGet(const Options &o, ConsoleUI &ui)
{
    std::string url = o.url;
    // A new front end with no older behaviour to keep: "Modern Web" unless told --classic.
    const bool modern = !o.classic;
    if (!(modern ? ValidateModernURL(url) : ValidateURL(url)))
        return ExitBadArguments;
    if (o.caFile && !mv::fileExists(*o.caFile)) {
        ui.error("no such CA file: " + *o.caFile);
        return ExitBadArguments;
    }
    if (!cookieFilesUsable(o, ui))
        return ExitBadArguments;
    FirstRunSetup();
    if (!o.profile.empty() && o.profile != mv::CustomProfileName && !mv::fileExists(mv::profileFilePath(o.profile))) {
        ui.error("no such profile: " + o.profile + " (" + mv::profileFilePath(o.profile) + ")");
        return ExitBadArguments;
    }
    const std::string root = o.toDir.empty() ? std::string() : absolutePath(o.toDir);
    if (!root.empty() && !writableFolder(root)) {
        ui.error("cannot write into the folder " + root);
        return ExitCannotRun;
    }
    const std::string password = o.user ? sitePassword(*o.user, ui) : std::string();

    // The same copy again, as wget users do: the task that made it updates it.
    if (!o.newTask) {
        if (std::unique_ptr<TMVTask> task = findCopyTask(url, o, root)) {
            // A copy being made right now (by another get of the same line) is left to it.
            auto lock = mv::lockTaskRun(task->FileName);
            if (!lock) {
                ui.error(std::string(mv::texts::TaskAlreadyRunning) + ": " + task->FileName + " (" + lock.error()
                         + ")");
                return ExitCannotRun;
            }
            ui.note("updating task " + task->Name + "; --new makes another task");
            task->RunMode = mv::fileExists(task->DwnFile()) ? RunMode::SmartUpdate : RunMode::Rerun;
            task->Profile.ModernWeb = modern; // this command's rules, as for a new task
            if (o.user) {
                task->UserName = *o.user;
                task->Password = password;
            }
            applyTaskLimits(o, *task);
            if (const mv::Status saved = ScheduleQuickTask(*task); !saved) {
                ui.error("cannot save the task " + task->FileName + ": " + saved.error());
                return ExitCannotRun;
            }
            return runTask(*task, ui, o, std::move(lock).value());
        }
    }

    TQuickTaskPlace place;
    place.category = o.category;
    place.name = o.name;
    place.intranetRoot = root.empty() ? std::string() : mv::includeTrailingPathDelimiter(root);
    place.modernWeb = modern;
    std::unique_ptr<TMVTask> task = CreateQuickTask(url, o.profile, o.map, !root.empty(), place);
    if (!task)
        return ExitBadArguments;
    applyProfileOptions(o, task->Profile);
    applyTaskLimits(o, *task);
    if (o.user) {
        task->UserName = *o.user;
        task->Password = password;
    }
    // The task's file is claimed, then locked before it is marked "Now": a scheduler of this
    // home that reads it meanwhile finds it running and leaves it to this program.
    if (const mv::Status reserved = ReserveQuickTaskFile(*task); !reserved) {
        ui.error("cannot save the task " + task->FileName + ": " + reserved.error());
        return ExitCannotRun;
    }
    auto lock = mv::lockTaskRun(task->FileName);
    if (!lock) {
        ui.error(std::string(mv::texts::TaskAlreadyRunning) + ": " + task->FileName + " (" + lock.error() + ")");
        return ExitCannotRun;
    }
    if (const mv::Status saved = ScheduleQuickTask(*task); !saved) {
        ui.error("cannot save the task " + task->FileName + ": " + saved.error());
        return ExitCannotRun;
    }
    ui.note("task " + task->Name + ": " + task->URL + " -> " + task->Destination);
    return runTask(*task, ui, o, std::move(lock).value());
}

int commandRun(const Options &o, ConsoleUI &ui)
{
    // A task name in the last category, "category/name", or a task file.
    const std::string file = resolveTaskFile(o.taskFile);
    if (!mv::fileExists(file)) {
        ui.error("no such task file: " + file);
        return ExitCannotRun;
    }
    FirstRunSetup();
    // The file is the running program's until its run ends: not even the status is written.
    auto lock = mv::lockTaskRun(file);
    if (!lock) {
        ui.error(std::string(mv::texts::TaskAlreadyRunning) + ": " + file + " (" + lock.error() + ")");
        return ExitCannotRun;
    }
    auto task = std::make_unique<TMVTask>();
    task->FileName = file;
    task->Load();
    std::string url = task->URL;
    if (o.caFile && !mv::fileExists(*o.caFile)) {
        ui.error("no such CA file: " + *o.caFile);
        return ExitBadArguments;
    }
    if (!cookieFilesUsable(o, ui))
        return ExitBadArguments;
    if (url.empty() || !(task->Profile.ModernWeb ? ValidateModernURL(url) : ValidateURL(url))) {
        ui.error("the task file " + file + " holds no address that can be fetched");
        return ExitCannotRun;
    }
    // An intranet task without a folder would write below the file system's root.
    if (task->IntranetMode && (task->Destination.empty() || !writableFolder(task->Destination))) {
        ui.error("cannot write into the task's folder \"" + task->Destination + "\"");
        return ExitCannotRun;
    }
    task->RunMode = runModeOf(o.runMode, *task);
    if (o.runMode.empty() && askRunModeOnTerminal(*task, task->RunMode) == RunModeAnswer::Cancelled) {
        ui.note("not run");
        return ExitStopped;
    }
    applyTaskLimits(o, *task);
    if (const mv::Status saved = ScheduleQuickTask(*task); !saved) {
        ui.error("cannot save the task " + task->FileName + ": " + saved.error());
        return ExitCannotRun;
    }
    return runTask(*task, ui, o, std::move(lock).value());
}

int commandSelfTest(ConsoleUI &ui)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        ui.error("self-test: no temporary folder");
        return ExitCannotRun;
    }
    const std::string homePath = home.path().toStdString();
    setenv("MOVREL_HOME", homePath.c_str(), 1);
    ResetApp();
    FirstRunSetup();
    std::vector<std::string> faults;
    if (!mv::startsWith(App().TasksFolder, homePath))
        faults.push_back("the Tasks folder is not below MOVREL_HOME: " + App().TasksFolder);
    std::string url = "www.example.test\\docs";
    if (!ValidateURL(url) || url != "http://www.example.test/docs/")
        faults.push_back("address check gave " + url);
    TQuickTaskPlace place;
    place.intranetRoot = homePath + "/site/";
    std::unique_ptr<TMVTask> task = CreateQuickTask(url, "", false, true, place);
    if (!task || !ScheduleQuickTask(*task))
        faults.push_back("a task cannot be made");
    else {
        TMVTask loaded;
        loaded.FileName = task->FileName;
        loaded.Load();
        if (loaded.URL != url || loaded.Status != TaskStatus::Scheduled || loaded.Profile.Name != "Custom"
            || loaded.Name != "example")
            faults.push_back("the task file does not read back: " + task->FileName);
    }
    for (const std::string &fault : faults)
        ui.error("self-test: " + fault);
    if (!faults.empty())
        return 1;
    ui.print("movrel-cli self-test passed");
    return 0;
}

} // namespace mv::cli
