// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/TMVTask.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/MVRunFolders.h"
#include "core/MVURL.h"
#include "core/MVURLModern.h"
#include "core/MVWriteFailure.h"
#include "core/TMVApp.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "platform/MVSecrets.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"
#include "platform/MainThread.h"

namespace {
constexpr const char *TaskSection = "Task";
constexpr const char *InvalidNameChars = "\\/:*?\"<>|";
// Another program (the desktop program, a second command line) may have changed the list
// since this one read it: the file as it is now decides which other tasks are listed, so that
// their lines survive this save. Task objects already attached stay attached.
void mergeActiveTasksFile(TMVApp &app)
{
    std::vector<TMVApp::ActiveEntry> merged;
    for (const std::string &path : app.LoadActiveTaskPaths()) {
        bool listed = false;
        for (const auto &entry : merged)
            listed = listed || mv::sameText(entry.path, path);
        if (listed)
            continue;
        const int at = app.IndexOfActiveTask(path);
        merged.push_back({path, at >= 0 ? app.ActiveTasks[size_t(at)].task : nullptr});
    }
    app.ActiveTasks = std::move(merged);
}

} // namespace

namespace mv
{

bool isSafeStoredName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void warnRefusedName(const std::string &text)
{
    const std::string shown = escapedText(text);
    Queue([shown] { UI().MessageDlg(shown, TMsgDlgType::mtWarning, TMsgDlgButtons::OK); });
}

} // namespace mv

TMVTask::TMVTask()
{
    ResetForNewRun();
}

TMVTask::~TMVTask()
{
    OnProgress = nullptr;
    // The view drops its rows with the items, so that it never paints a freed item.
    ClearUrlList();
    ExploreView = nullptr;
    for (auto &entry : App().ActiveTasks)
        if (entry.task == this)
            entry.task = nullptr;
    if (App().ActiveTask == this)
        App().ActiveTask = nullptr;
}

void TMVTask::Load()
{
    mv::IniFile ini(FileName);
    Name = ini.readString(TaskSection, "Task Name", FileBaseName(FileName));
    // The name makes the path of the URL list: one that leads out of the task's folder is not
    // taken, and the task keeps its file's own name (which its next save writes back).
    if (!mv::isSafeStoredName(Name)) {
        mv::warnRefusedName("The task file \"" + FileName + "\" names its task \"" + Name
                            + "\": a task name may not hold \"/\" or \"\\\" nor be \".\" or \"..\"; the task keeps "
                              "the name of its file, \""
                            + FileBaseName(FileName) + "\".");
        Name = FileBaseName(FileName);
    }
    URL = ini.readString(TaskSection, "URL", "");
    StartPageTitle = ini.readString(TaskSection, "Start Page Title", "");
    Server = ini.readString(TaskSection, "Server", "");
    CanUpdate = ini.readBool(TaskSection, "Can Update", false);
    UserName = ini.readString(TaskSection, "User Name", "");
    // The password is stored protected; a plain value written by an older copy is still read,
    // and the next save replaces it by the protected form.
    auto password = mv::unprotectSecret(ini.readString(TaskSection, "Password", ""));
    Password = password ? password.value() : std::string();
    Comment = ini.readString(TaskSection, "Comment", "");
    TimeOut = int(std::clamp<int64_t>(ini.readInteger(TaskSection, "Time Out", 0), 0, 86400));
    LimitRate = std::max<int64_t>(0, ini.readInteger(TaskSection, "Limit Rate", 0));
    WaitMs = int(std::clamp<int64_t>(ini.readInteger(TaskSection, "Wait", 0), 0, 3600 * 1000));
    RandomWait = ini.readBool(TaskSection, "Random Wait", false);
    Tries = int(std::clamp<int64_t>(ini.readInteger(TaskSection, "Tries", 0), 0, MaxTries));
    Headers.clear();
    for (int i = 1; ini.valueExists(TaskSection, "Header " + std::to_string(i)); ++i)
        Headers.push_back(ini.readString(TaskSection, "Header " + std::to_string(i), ""));
    LoadCookies = ini.readString(TaskSection, "Load Cookies", "");
    SaveCookies = ini.readString(TaskSection, "Save Cookies", "");
    NoRobots = ini.readBool(TaskSection, "No Robots", false);
    LastError = ini.readString(TaskSection, "Last Error", "");
    Destination = ini.readString(TaskSection, "Destination", "");
    IntranetMode = ini.readBool(TaskSection, "Intranet Mode", false);
    Status = TaskStatus(ini.readInteger(TaskSection, "Status", 0));
    Schedule = ini.readString(TaskSection, "Schedule", "");
    TotalBytes = ini.readInteger(TaskSection, "Total Bytes", 0);
    TotalPages = ini.readInteger(TaskSection, "Total Pages", 0);
    TotalResources = ini.readInteger(TaskSection, "Total Resources", 0);
    PagesSaved = ini.readInteger(TaskSection, "Pages Saved", 0);
    ResourcesSaved = ini.readInteger(TaskSection, "Resources Saved", 0);
    PageErrors = ini.readInteger(TaskSection, "Page Errors", 0);
    ResourceErrors = ini.readInteger(TaskSection, "Resource Errors", 0);
    Elapsed = TDateTime::FromDurationText(ini.readString(TaskSection, "Elapsed Time", ""));
    LastRun = TDateTime::FromTaskText(ini.readString(TaskSection, "Last Run", ""));
    NextRun = TDateTime::FromTaskText(ini.readString(TaskSection, "Next Run", ""));
    Profile.FileName = FileName;
    Profile.LoadFrom(ini);
}

mv::Status TMVTask::Save()
{
    mv::forceDirectories(mv::extractFilePath(FileName));
    mv::IniFile ini(FileName);
    ini.writeString(TaskSection, "Task Name", Name);
    ini.writeString(TaskSection, "URL", URL);
    ini.writeString(TaskSection, "Start Page Title", StartPageTitle);
    ini.writeString(TaskSection, "Server", Server);
    ini.writeBool(TaskSection, "Can Update", CanUpdate);
    ini.writeString(TaskSection, "User Name", UserName);
    // The protected form differs at every write (a fresh nonce): a password that did not change
    // keeps its stored form, so that a save that changes nothing writes nothing.
    const std::string storedPassword = ini.readString(TaskSection, "Password", "");
    const auto unchanged = mv::isProtectedSecret(storedPassword) ? mv::unprotectSecret(storedPassword)
                                                                 : mv::Result<std::string>::fail("plain");
    ini.writeString(TaskSection,
                    "Password",
                    unchanged && unchanged.value() == Password ? storedPassword : mv::protectSecret(Password));
    ini.writeString(TaskSection, "Comment", Comment);
    // Written only when set, so that tasks without them keep their files as they were.
    if (TimeOut > 0)
        ini.writeInteger(TaskSection, "Time Out", TimeOut);
    else
        ini.deleteKey(TaskSection, "Time Out");
    if (LimitRate > 0)
        ini.writeInteger(TaskSection, "Limit Rate", LimitRate);
    else
        ini.deleteKey(TaskSection, "Limit Rate");
    auto integerIfSet = [&ini](const char *key, int64_t value) {
        if (value > 0)
            ini.writeInteger(TaskSection, key, value);
        else
            ini.deleteKey(TaskSection, key);
    };
    auto textIfSet = [&ini](const std::string &key, const std::string &value) {
        if (!value.empty())
            ini.writeString(TaskSection, key, value);
        else
            ini.deleteKey(TaskSection, key);
    };
    integerIfSet("Wait", WaitMs);
    integerIfSet("Random Wait", RandomWait ? 1 : 0);
    integerIfSet("Tries", Tries > 1 ? Tries : 0);
    for (size_t i = 0; i < Headers.size(); ++i)
        textIfSet("Header " + std::to_string(i + 1), Headers[i]);
    for (size_t i = Headers.size() + 1; ini.valueExists(TaskSection, "Header " + std::to_string(i)); ++i)
        ini.deleteKey(TaskSection, "Header " + std::to_string(i));
    textIfSet("Load Cookies", LoadCookies);
    textIfSet("Save Cookies", SaveCookies);
    integerIfSet("No Robots", NoRobots ? 1 : 0);
    ini.writeString(TaskSection, "Last Error", LastError);
    ini.writeString(TaskSection, "Destination", Destination);
    ini.writeBool(TaskSection, "Intranet Mode", IntranetMode);
    ini.writeInteger(TaskSection, "Status", int64_t(Status));
    ini.writeString(TaskSection, "Schedule", Schedule);
    ini.writeInteger(TaskSection, "Total Bytes", TotalBytes);
    ini.writeInteger(TaskSection, "Total Pages", TotalPages);
    ini.writeInteger(TaskSection, "Total Resources", TotalResources);
    ini.writeInteger(TaskSection, "Pages Saved", PagesSaved);
    ini.writeInteger(TaskSection, "Resources Saved", ResourcesSaved);
    ini.writeInteger(TaskSection, "Page Errors", PageErrors);
    ini.writeInteger(TaskSection, "Resource Errors", ResourceErrors);
    ini.writeString(TaskSection, "Elapsed Time", Elapsed.ToTaskText());
    ini.writeString(TaskSection, "Last Run", LastRun.ToTaskText());
    ini.writeString(TaskSection, "Next Run", NextRun.ToTaskText());
    Profile.FileName = FileName;
    Profile.SaveTo(ini);
    mv::Status saved = ini.save();
    if (!saved) {
        // The old task file stays; a full disk stops the run that writes it.
        if (mv::isWriteFailure(saved.errorNumber()))
            mv::reportWriteFailure(this, mv::writeFailureText(saved.errorNumber(), FileName, "the task file"));
        return saved;
    }

    // Scheduled and downloading tasks are listed in "ActiveTasks.lst" so that the scheduler
    // finds them at start-up without reading every category.
    TMVApp &app = App();
    mergeActiveTasksFile(app);
    const int at = app.IndexOfActiveTask(FileName);
    const bool active = Status == TaskStatus::Scheduled || Status == TaskStatus::Downloading;
    if (active && at < 0) {
        app.ActiveTasks.push_back({FileName, this});
        app.SaveActiveTasks();
    } else if (!active && at >= 0) {
        app.ActiveTasks.erase(app.ActiveTasks.begin() + at);
        app.SaveActiveTasks();
    }
    if (OnChanged)
        OnChanged(this);
    return {};
}

bool TMVTask::Rename(const std::string &newName)
{
    const std::string folder = mv::extractFilePath(FileName);
    const std::string newPath = folder + newName + ".mvt";
    const std::string head = "Unable to rename task to: " + newPath + "\n";
    if (mv::fileExists(newPath) && newPath != FileName) {
        UI().MessageDlg(head + "File already exists.", TMsgDlgType::mtError, TMsgDlgButtons::OK);
        return false;
    }
    const bool invalid = newName.empty() || newName.find_first_of(InvalidNameChars) != std::string::npos
                         || newName == "." || newName == "..";
    const bool moved = !invalid && (!mv::fileExists(FileName) || mv::renameFile(FileName, newPath));
    if (!moved) {
        UI().MessageDlg(head + "A file may not contain any of the following characters: \n" + InvalidNameChars,
                        TMsgDlgType::mtError,
                        TMsgDlgButtons::OK);
        return false;
    }
    // The URL list is found by the task's name: it moves along, so the task keeps its history.
    const std::string oldDwn = DwnFile();
    Originals.Close();
    const std::string newDwn = folder + newName + ".dwn";
    if (mv::fileExists(oldDwn) && !mv::fileExists(newDwn))
        mv::renameFile(oldDwn, newDwn);
    if (mv::fileExists(oldDwn + ".links") && !mv::fileExists(newDwn + ".links"))
        mv::renameFile(oldDwn + ".links", newDwn + ".links"); // the links its runs wrote back
    if (mv::fileExists(oldDwn + ".originals") && !mv::fileExists(newDwn + ".originals"))
        mv::renameFile(oldDwn + ".originals", newDwn + ".originals"); // of a run that was killed
    DwnFileName = newDwn;
    // So do the kept page originals of a run that was killed (the resume needs them).
    const std::string oldOriginals = folder + Name + ".originals";
    std::error_code ignored;
    if (std::filesystem::is_directory(oldOriginals, ignored))
        std::filesystem::rename(oldOriginals, folder + newName + ".originals", ignored);
    LegacyOriginals.reset();
    TMVApp &app = App();
    const int at = app.IndexOfActiveTask(FileName);
    if (at >= 0) {
        app.ActiveTasks[size_t(at)].path = newPath;
        app.SaveActiveTasks();
    }
    Name = newName;
    FileName = newPath;
    (void)Save();
    return true;
}

void TMVTask::ResetForNewRun()
{
    ZipList.clear();
    ClearUrlList();
    PagesSaved = ResourcesSaved = PageErrors = ResourceErrors = 0;
    TotalPages = TotalResources = TotalBytes = 0;
    RunStart = Elapsed = TDateTime();
    ZipLast = ReadSetting(SettingsKey, "Zip Last", ZipLast);
}

void TMVTask::ClearUrlList()
{
    UI().SetBusyCursor(true);
    progress("Clearing previous task...", 0, 0);
    ZipList.clear();
    UrlList.Clear();
    if (ExploreView) {
        ExploreView->BeginUpdate();
        ExploreView->Clear();
        ExploreView->EndUpdate();
    }
    UI().SetBusyCursor(false);
}

void TMVTask::ResumeRunClock()
{
    LastRun = TDateTime::Now();
    RunStart = LastRun - Elapsed;
    PagesDispatched = ResourcesDispatched = 0;
}

std::string TMVTask::DwnFile()
{
    if (DwnFileName.empty())
        DwnFileName = mv::extractFilePath(FileName) + Name + ".dwn";
    return DwnFileName;
}

std::string TMVTask::PageOriginalsFolder()
{
    return mv::extractFilePath(DwnFile()) + Name + ".originals/";
}

std::string TMVTask::PageOriginalFile(const std::string &localFile)
{
    if (!LegacyOriginals)
        LegacyOriginals = mv::directoryExists(PageOriginalsFolder());
    if (!*LegacyOriginals)
        return {};
    uint64_t h = 1469598103934665603ull; // FNV-1a of the page's path
    for (unsigned char c : localFile) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[24];
    std::snprintf(name, sizeof name, "%016llx.htm", static_cast<unsigned long long>(h));
    return PageOriginalsFolder() + name;
}

std::string TMVTask::PageOriginalsLog()
{
    return DwnFile() + ".originals";
}

void TMVTask::RemovePageOriginals()
{
    PendingOriginals.clear();
    Originals.Remove(PageOriginalsLog());
    std::error_code ignored;
    std::filesystem::remove_all(PageOriginalsFolder(), ignored);
    LegacyOriginals.reset();
}

std::string TMVTask::StatusText(TaskStatus status)
{
    switch (status) {
    case TaskStatus::Unscheduled: return "Unscheduled";
    case TaskStatus::Scheduled: return "Scheduled";
    case TaskStatus::Downloading: return "Downloading...";
    case TaskStatus::DownloadStopped: return "Download Stopped";
    case TaskStatus::Incomplete: return "Incomplete";
    case TaskStatus::DownloadComplete: return "Download Complete";
    case TaskStatus::Zipped: return "Zipped!";
    case TaskStatus::TaskComplete: return "Task Complete";
    case TaskStatus::Deleted: return "Deleted";
    }
    return "Unknown";
}

std::string TMVTask::NewTaskFileName(const std::string &url, const std::string &category)
{
    std::string site = SiteNameOf(url);
    if (site.empty())
        site = "Task";
    const std::string cat = category.empty() ? std::string("General") : category;
    return UniqueFileName(App().TasksFolder + cat + "/" + ReplaceInvalidFileChars(site, '_') + ".mvt");
}

std::string ComputeLocalFile(const TMVTask *task, const std::string &url)
{
    // Movrel mode: the task's own run folder, so that runs of other tasks never share a file.
    const std::string root = task->IntranetMode ? mv::includeTrailingPathDelimiter(task->Destination)
                                                : mv::runFolder(*task);
    // "Modern Web" names a file with a query after its own type ("site.css¿v=3.css").
    return LocalFilePath(root, DirectoryURL(url), task->Profile.ModernWeb ? mv::modernNamingURL(url) : url);
}
