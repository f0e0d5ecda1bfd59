// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/MVPageOriginals.h"
#include "core/MVUrlList.h"
#include "core/TMVProfile.h"
#include "core/TMVQItem.h"
#include "platform/MVDateTime.h"
#include "platform/MVResult.h"

enum class TaskStatus : int32_t {
    Unscheduled = 0,
    Scheduled = 1,
    Downloading = 2,
    DownloadStopped = 3,
    Incomplete = 4,
    DownloadComplete = 5,
    Zipped = 6,
    TaskComplete = 7,
    Deleted = 8,
};

enum class RunMode : uint8_t { Rerun = 0, Resume = 1, SmartUpdate = 2, SmartRecovery = 3, Map = 4 };

// A view that shows a task's URL list (the Explore page). The URL list operations keep it in step.
class TMVExploreView
{
public:
    virtual ~TMVExploreView() = default;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void Clear() = 0;
    virtual void ShowItem(TMVQItem *item) = 0;
    // True when the view fills its rows on demand, so opening a list need not load every item's texts.
    virtual bool FillsOnDemand() const { return true; }
};

// A local file waiting to be added to the task's Zip archive, with its item.
struct TZipEntry {
    std::string file;
    TMVQItem *item = nullptr;
    std::optional<std::string> title; // the entry's comment, when known as it was queued
};

// One website download job: start URL, retrieval rules, destination, credentials, schedule,
// the statistics of the last run, and the URL list.
class TMVTask
{
public:
    TMVTask();
    ~TMVTask();
    TMVTask(const TMVTask &) = delete;
    TMVTask &operator=(const TMVTask &) = delete;

    TMVProfile Profile;
    std::string Name;
    std::string FileName;
    std::string URL;
    std::string StartPageTitle;
    std::string Server;
    bool CanUpdate = false;
    std::string Destination;
    bool IntranetMode = false;
    TaskStatus Status = TaskStatus::Unscheduled;
    std::string Schedule;
    std::string UserName;
    std::string Password;
    std::string Comment;
    // Seconds without progress before a fetch fails (0: the program's default), and the most
    // bytes a second the whole run may receive (0: no cap). Stored as "Time Out" and "Limit Rate"
    // only when set.
    int TimeOut = 0;
    int64_t LimitRate = 0;
    // The manners of its runs, each stored only when set: the wait between two requests of
    // one connection ("Wait", milliseconds) and whether it varies at random ("Random Wait"),
    // the tries of a request that found no server or lost it ("Tries", in all), header lines
    // for the start URL's site ("Header 1", "Header 2", ...), the cookie files read at the
    // start and written at the end of a run ("Load Cookies", "Save Cookies"), and whether a
    // "Modern Web" run leaves robots.txt unread ("No Robots").
    int WaitMs = 0;
    bool RandomWait = false;
    static constexpr int MaxTries = 100;
    int Tries = 0;
    std::vector<std::string> Headers;
    std::string LoadCookies, SaveCookies;
    bool NoRobots = false;
    std::string LastError; // why the last run ended without a result; empty when it had one
    ::RunMode RunMode = ::RunMode::Rerun;
    std::function<void(TMVTask *)> OnChanged;
    // Main thread, during a run: a fetch of one of the task's items has ended (its fields are
    // loaded while this runs). Not stored.
    std::function<void(const TMVQItem &item)> OnItemFinished;
    TMVExploreView *ExploreView = nullptr;
    TUrlList UrlList;
    bool Dirty = false;
    int ChangesSinceSave = 0;
    std::chrono::steady_clock::time_point DwnSavedAt = std::chrono::steady_clock::now(); // last write of the list file
    std::string DwnFileName; // cached by DwnFile()
    // What the last read of the list file found damaged (file name, line number, what became
    // of the item), one text each; empty when the file was sound.
    std::vector<std::string> UrlListDamage;
    std::deque<TZipEntry> ZipList;
    void *ZipNode = nullptr;
    bool ZipLast = false;
    uint64_t PagesDispatched = 0, ResourcesDispatched = 0;
    int64_t PagesSaved = 0, ResourcesSaved = 0, PageErrors = 0, ResourceErrors = 0;
    int64_t TotalPages = 0, TotalResources = 0, TotalBytes = 0;
    TDateTime LastRun, NextRun, RunStart, Elapsed;
    std::function<void(const std::string &message, int64_t position, int64_t maximum)> OnProgress;

    // Reads the task file FileName and its "Profile" section (not the URL list).
    void Load();
    // Writes the task file (both sections), keeps "ActiveTasks.lst" in step, calls OnChanged.
    mv::Status Save();
    bool Rename(const std::string &newName);
    void ResetForNewRun();
    void ClearUrlList();
    void ResumeRunClock();
    std::string DwnFile(); // the URL list file's path (cached)
    // Where the parser keeps the original body of a page while the saved URL list does not yet
    // know it as parsed: a log beside the URL list file ("NAME.dwn.originals").
    std::string PageOriginalsLog();
    mv::PageOriginals Originals;
    // Where earlier versions kept them: a folder beside the URL list file ("NAME.originals"),
    // one file per page; read by a resume, removed with the log. PageOriginalFile is empty
    // while that folder is missing (main thread).
    std::string PageOriginalsFolder();
    std::string PageOriginalFile(const std::string &localFile);
    // The pages parsed since the last write of the URL list (main thread): the next write
    // releases their originals.
    std::vector<std::string> PendingOriginals;
    // Removes the originals (a fresh start, a completed run: no page waits to be parsed).
    void RemovePageOriginals();
    // Whether the folder of PageOriginalsFolder is there, once looked at: nothing makes one
    // any more, so a missing folder is not looked for again for every page (a rename looks again).
    std::optional<bool> LegacyOriginals;

    static std::string StatusText(TaskStatus status);
    // Tasks folder + category + "\" + site name of url + ".mvt", made unique.
    static std::string NewTaskFileName(const std::string &url, const std::string &category);

    void progress(const std::string &message, int64_t position, int64_t maximum)
    {
        if (OnProgress)
            OnProgress(message, position, maximum);
    }
};

namespace mv
{
// A name read from a stored file (task name, profile name) that may become part of a path: not
// empty, not "." or "..", and holding neither "/" nor "\\" nor a NUL.
bool isSafeStoredName(std::string_view name);
// Tells the person of a stored value that was not taken, once the current operation has ended
// (a queued warning, every non-printable byte escaped).
void warnRefusedName(const std::string &text);
} // namespace mv

// The local file of a URL of the task: below the task's Destination in intranet mode, below the
// application's temp folder in Movrel mode (LocalFilePath of the URL against its own directory).
std::string ComputeLocalFile(const TMVTask *task, const std::string &url);
