// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVRunFolders.h"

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

namespace mv
{

namespace
{

constexpr const char *RunPrefix = "Run-";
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

} // namespace

std::string taskRunId(const std::string &taskFile)
{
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
    return name + "-" + hash;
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
    const QDir folder(QString::fromStdString(temp));
    int removed = 0;
    const QStringList runs =
        folder.entryList({QString::fromLatin1(RunPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &run : runs) {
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

} // namespace mv
