// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVRunFolders.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <QDir>
#include <QFileInfo>

#include "core/MVURL.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MVFolders.h"
#include "platform/MVText.h"

#include <unistd.h>

namespace mv
{

namespace
{

constexpr const char *RunPrefix = "Run-";
// A served run folder under a name of its own while it is being removed.
constexpr const char *RemovingPrefix = "Removing-";
constexpr size_t MaxNameChars = 40;

uint64_t fnv1a(const std::string &text)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string lockFileOfId(const std::string &id)
{
    return locksFolder() + id + ".lock";
}

// The folders of the Temp folder whose name begins with PREFIX.
QStringList tempFolders(const char *prefix)
{
    return QDir(QString::fromStdString(App().GetTempFolder()))
        .entryList({QString::fromLatin1(prefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

std::string taskRunId(const std::string &taskFile)
{
    // A run asks for its folder for every file it saves, on the main thread: the id of the
    // last task file is kept (the process never changes its current folder, so the id of a
    // name stays the same).
    thread_local std::pair<std::string, std::string> last;
    if (!last.second.empty() && last.first == taskFile)
        return last.second;
    std::string name;
    for (char c : FileBaseName(taskFile)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                           || c == '-' || c == '.' || c == '(' || c == ')';
        name += plain ? c : '_';
        if (name.size() == MaxNameChars)
            break;
    }
    // Every program names one task file alike, whatever its current folder.
    const std::string absolute =
        QFileInfo(QString::fromStdString(taskFile)).absoluteFilePath().toStdString();
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(absolute)));
    last = {taskFile, name + "-" + hash};
    return last.second;
}

std::string runFolder(const TMVTask &task)
{
    return App().GetTempFolder() + RunPrefix + taskRunId(task.FileName) + "/";
}

std::string locksFolder()
{
    return programDataFolder() + "Locks/";
}

std::string taskLockFile(const std::string &taskFile)
{
    return lockFileOfId(taskRunId(taskFile));
}

std::string schedulerLockFile()
{
    return locksFolder() + "scheduler.lock";
}

Result<std::unique_ptr<FileLock>> lockTaskRun(const std::string &taskFile)
{
    if (Status s = ensurePrivateFolder(locksFolder()); !s)
        return Result<std::unique_ptr<FileLock>>::fail(s.error());
    return FileLock::tryAcquire(taskLockFile(taskFile));
}

Result<std::unique_ptr<FileLock>> lockArchiveRun(const std::string &archive)
{
    if (Status s = ensurePrivateFolder(locksFolder()); !s)
        return Result<std::unique_ptr<FileLock>>::fail(s.error());
    return FileLock::tryAcquire(locksFolder() + "archive-" + taskRunId(archive) + ".lock");
}

Result<std::unique_ptr<FileLock>> lockScheduler()
{
    if (Status s = ensurePrivateFolder(locksFolder()); !s)
        return Result<std::unique_ptr<FileLock>>::fail(s.error());
    return FileLock::tryAcquire(schedulerLockFile());
}

std::string schedulerHeldText(const std::string &lockError)
{
    return "The scheduler of this home already runs (" + lockError + "): scheduled tasks are started there";
}

Status makeRunFolder(const TMVTask &task)
{
    // The default Temp folder is this user's alone; one the person chose is checked only for
    // the run folder inside it.
    const std::string temp = App().GetTempFolder();
    if (temp == programDataFolder() + "Temp/") {
        if (Status s = ensurePrivateFolder(temp); !s)
            return s;
    }
    return ensurePrivateFolder(runFolder(task));
}

bool taskRunning(const std::string &taskFile)
{
    return FileLock::holder(taskLockFile(taskFile)) != 0;
}

int removeIdleRunFolders()
{
    const std::string temp = App().GetTempFolder();
    int removed = 0;
    for (const QString &left : tempFolders(RemovingPrefix))
        if (deleteTree(temp + left.toStdString()))
            ++removed;
    for (const QString &run : tempFolders(RunPrefix)) {
        const std::string id = run.toStdString().substr(std::char_traits<char>::length(RunPrefix));
        // Holding the task's lock while its folder goes keeps a run from starting in it meanwhile.
        auto lock = FileLock::tryAcquire(lockFileOfId(id));
        if (!lock)
            continue; // a run of this task goes on, here or in another program
        if (deleteTree(temp + run.toStdString()))
            ++removed;
    }
    return removed;
}

bool removeServedRunFolder(const TMVTask &task)
{
    const std::string temp = App().GetTempFolder();
    const std::string folder = excludeTrailingPathDelimiter(runFolder(task));
    // Removing thousands of files and folders takes a while on some disks (each freed block is
    // discarded on the device): under a name no run uses, nobody needs to wait for it.
    static unsigned serial = 0;
    const std::string aside = temp + RemovingPrefix + taskRunId(task.FileName) + "-" + std::to_string(::getpid())
                              + "-" + std::to_string(++serial);
    if (::rename(folder.c_str(), aside.c_str()) != 0)
        return errno == ENOENT || deleteTree(folder);
    std::vector<std::string> gone;
    for (const QString &left : tempFolders(RemovingPrefix))
        gone.push_back(temp + left.toStdString());
    return deleteTreesInBackground(gone) || deleteTree(aside);
}

} // namespace mv
