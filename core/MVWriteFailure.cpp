// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVWriteFailure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "core/MVTexts.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv
{

namespace
{

// Tasks are keyed by address alone and never dereferenced here. An entry stays until
// takeWriteFailure erases it, so a new report for the same task is recorded only after the old one
// was taken.
struct Reports {
    std::mutex mutex;
    std::map<const TMVTask *, std::string> byTask;
};

Reports &reports()
{
    static Reports r;
    return r;
}

} // namespace

bool isWriteFailure(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EIO;
}

std::string writeFailureText(int err, const std::string &path, const std::string &what)
{
    if (err == ENOSPC || err == EDQUOT || err == EFBIG)
        return texts::DiskFull + path;
    return "Cannot write " + what + " " + path + ": " + std::strerror(err);
}

void reportWriteFailure(const TMVTask *task, const std::string &text)
{
    Reports &r = reports();
    std::lock_guard lock(r.mutex);
    r.byTask.emplace(task, text); // the first report stays
}

bool writeFailurePending(const TMVTask *task)
{
    Reports &r = reports();
    std::lock_guard lock(r.mutex);
    // Only looks: the report stays for takeWriteFailure.
    return r.byTask.count(task) > 0;
}

std::string takeWriteFailure(const TMVTask *task)
{
    Reports &r = reports();
    std::lock_guard lock(r.mutex);
    const auto it = r.byTask.find(task);
    if (it == r.byTask.end())
        return {};
    // Moved out before the erase destroys the entry; find and erase share one lock, so two callers
    // cannot both get the same report.
    std::string text = std::move(it->second);
    r.byTask.erase(it);
    return text;
}

std::string TaskReserve::PathOf(const TMVTask *task)
{
    // An empty result means no reserve: Keep and Release then do nothing.
    return task->FileName.empty() ? std::string() : changeFileExt(task->FileName, ".reserve");
}

void TaskReserve::Keep(TMVTask *task)
{
    const std::string path = PathOf(task);
    if (path.empty())
        return;
    // A negative size counts as 0 and cannot lower the sum.
    const long long list = std::max(0LL, fileSize(task->DwnFile()));
    const long long taskFile = std::max(0LL, fileSize(task->FileName));
    // A 300 KB list and a 20 KB task file want 2 * 320 + 64 = 704 KB; 50 KB and 10 KB give 184 KB,
    // so the 256 KB minimum applies.
    const long long wanted = std::max(MinimumBytes, 2 * (list + taskFile) + 64 * 1024);
    // The reserve only grows; a larger one is left alone.
    if (fileSize(path) >= wanted)
        return;
    forceDirectories(extractFilePath(path));
    // Without O_TRUNC, blocks already reserved stay taken while the file grows.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Blocks that are really taken (not a file with holes), so that removing it frees them.
    if (::posix_fallocate(fd, 0, off_t(wanted)) != 0) {
        struct stat st {
        };
        if (::fstat(fd, &st) == 0 && st.st_size > wanted)
            (void)::ftruncate(fd, off_t(wanted));
    }
    ::close(fd);
}

void TaskReserve::Release(const TMVTask *task)
{
    const std::string path = PathOf(task);
    // The result is ignored, so releasing twice does no harm.
    if (!path.empty())
        ::unlink(path.c_str());
}

} // namespace mv
