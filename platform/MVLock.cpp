// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/MVFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The names below a tree's folder: its files (and links), its folders by depth.
struct TreeNames {
    std::vector<std::string> files;
    std::vector<std::vector<std::string>> folders; // [0]: the folders in the top one
};

// Collects the names below FOLDER by the types the directory gives (a name of unknown type is
// looked at without following it). One folder is open at a time, however deep the tree.
bool collectTree(const std::string &folder, size_t depth, TreeNames &out)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return errno == ENOENT;
    std::vector<std::string> below;
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e) {
            ok = errno == 0;
            break;
        }
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        std::string path = folder + '/' + name;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {
            };
            if (::lstat(path.c_str(), &st) != 0) {
                ok = ok && errno == ENOENT;
                continue;
            }
            isFolder = S_ISDIR(st.st_mode);
        }
        (isFolder ? below : out.files).push_back(std::move(path));
    }
    ::closedir(dir);
    for (std::string &sub : below) {
        ok = collectTree(sub, depth + 1, out) && ok;
        if (out.folders.size() <= depth)
            out.folders.resize(depth + 1);
        out.folders[depth].push_back(std::move(sub));
    }
    return ok;
}

// Calls work(i) for i below count, on up to eight threads once there are perThread items a
// thread; this thread takes a share and does the rest when no thread can be started.
template<typename Work>
void onFewThreads(size_t count, size_t perThread, const Work &work)
{
    std::atomic<size_t> next{0};
    const auto share = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    const size_t helpers = std::min<size_t>(7, count / perThread);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(share);
        } catch (const std::system_error &) {
            break;
        }
    }
    share();
    for (std::thread &t : threads)
        t.join();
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
    // The names first, then the files on a few threads, then the folders level by level from
    // the deepest, each level on a few threads: on a disk that discards freed blocks every
    // removal waits for the device (a folder more than a file), and a run folder holds
    // thousands of files in hundreds of folders.
    TreeNames names;
    const bool walked = collectTree(folder, 0, names);
    std::atomic<bool> failed{false};
    onFewThreads(names.files.size(), 256, [&](size_t i) {
        if (::unlink(names.files[i].c_str()) != 0 && errno != ENOENT)
            failed = true;
    });
    for (auto level = names.folders.rbegin(); level != names.folders.rend(); ++level)
        onFewThreads(level->size(), 32, [&](size_t i) {
            if (::rmdir((*level)[i].c_str()) != 0 && errno != ENOENT)
                failed = true;
        });
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT)
        failed = true;
    return walked && !failed;
}

bool deleteTreesInBackground(const std::vector<std::string> &paths)
{
    if (paths.empty())
        return true;
    // A shell starts the removal and ends at once, so that nothing is left to wait for; the
    // removal runs in a session of its own, with no terminal and none of this process's files.
    std::vector<std::string> args{"sh", "-c", "rm -rf -- \"$@\" &", "sh"};
    args.insert(args.end(), paths.begin(), paths.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    if (::posix_spawn_file_actions_init(&files) != 0)
        return false;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&files);
        return false;
    }
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        sigaddset(&defaults, sig);
    bool ready = ::posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0) == 0
                 && ::posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0) == 0
                 && ::posix_spawn_file_actions_adddup2(&files, 1, 2) == 0
                 && ::posix_spawn_file_actions_addclosefrom_np(&files, 3) == 0
                 && ::posix_spawnattr_setsigmask(&attr, &none) == 0
                 && ::posix_spawnattr_setsigdefault(&attr, &defaults) == 0
                 && ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)
                        == 0;
    pid_t pid = -1;
    ready = ready && ::posix_spawn(&pid, "/bin/sh", &files, &attr, argv.data(), environ) == 0;
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&files);
    if (!ready)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace mv
