// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/MVFiles.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv
{

namespace
{

long readPid(int fd)
{
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return 0;
    char *end = nullptr;
    const long pid = std::strtol(buffer, &end, 10);
    return pid > 0 ? pid : 0;
}

std::string holderText(long pid)
{
    return pid > 0 ? "process " + std::to_string(pid) : std::string("another process");
}

} // namespace

FileLock::FileLock(std::string path, int fd)
    : m_path(std::move(path))
    , m_fd(fd)
{
}

FileLock::~FileLock()
{
    // The file stays: removing it would let a third process lock a new file of the same name
    // while a second one still waits on the old one.
    if (m_fd >= 0) {
        (void)::ftruncate(m_fd, 0);
        ::close(m_fd); // closing lets go of the lock
    }
}

Result<std::unique_ptr<FileLock>> FileLock::tryAcquire(const std::string &path)
{
    using R = Result<std::unique_ptr<FileLock>>;
    const std::string folder = extractFilePath(path);
    if (!folder.empty() && !forceDirectories(folder))
        return R::fail("cannot create the folder " + folder);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return R::fail("cannot open the lock file " + path + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        const long pid = readPid(fd);
        ::close(fd);
        if (err == EWOULDBLOCK)
            return R::fail("held by " + holderText(pid));
        return R::fail("cannot lock " + path + ": " + std::strerror(err));
    }
    // The holder's pid, for the message of whoever finds the lock taken.
    const std::string pid = std::to_string(long(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        // The lock holds without the pid; only the message of a second process is vaguer.
    }
    return std::unique_ptr<FileLock>(new FileLock(path, fd));
}

long FileLock::holder(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    long pid = 0;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        pid = std::max(readPid(fd), 1L);
    ::close(fd);
    return pid;
}

Status ensurePrivateFolder(const std::string &path)
{
    const std::string folder = excludeTrailingPathDelimiter(path);
    struct stat st {
    };
    if (::lstat(folder.c_str(), &st) != 0) {
        const std::string parent = extractFilePath(folder);
        if (!parent.empty() && !forceDirectories(parent))
            return Status::fail("cannot create the folder " + parent);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return Status::fail("cannot create the folder " + folder + ": " + std::strerror(errno));
        if (::lstat(folder.c_str(), &st) != 0)
            return Status::fail("cannot read the folder " + folder + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode))
        return Status::fail("not a folder of its own (a link or a file): " + folder);
    if (st.st_uid != ::geteuid())
        return Status::fail("the folder " + folder + " belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod(folder.c_str(), st.st_mode & 0755) != 0)
        return Status::fail("the folder " + folder + " can be written by other users");
    return {};
}

bool deleteTree(const std::string &path)
{
    const std::string folder = excludeTrailingPathDelimiter(path);
    struct stat st {
    };
    if (::lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(folder.c_str()) == 0;
    // The names first (folders after what they hold), then the files on a few threads: on a
    // disk that discards freed blocks every removal waits for the device, and a run folder
    // holds thousands of files.
    static thread_local std::vector<std::pair<std::string, bool>> *collected = nullptr;
    std::vector<std::pair<std::string, bool>> entries; // path, is a folder
    collected = &entries;
    const auto note = [](const char *name, const struct stat *, int kind, struct FTW *) -> int {
        collected->emplace_back(name, kind == FTW_DP);
        return 0;
    };
    const bool walked = ::nftw(folder.c_str(), note, 16, FTW_DEPTH | FTW_PHYS) == 0;
    collected = nullptr;
    std::vector<const std::string *> files;
    for (const auto &[name, isFolder] : entries)
        if (!isFolder)
            files.push_back(&name);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++)
            if (::unlink(files[i]->c_str()) != 0 && errno != ENOENT)
                failed = true;
    };
    const size_t helpers = std::min<size_t>(7, files.size() / 256);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break; // this thread does the rest
        }
    }
    work();
    for (std::thread &t : threads)
        t.join();
    for (const auto &[name, isFolder] : entries)
        if (isFolder && ::rmdir(name.c_str()) != 0 && errno != ENOENT)
            failed = true;
    return walked && !failed;
}

} // namespace mv
