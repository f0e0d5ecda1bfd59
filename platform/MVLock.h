// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/MVResult.h"

// Locks shared by every process of one user: a file held with flock() for as long as the lock
// object lives, holding the pid of the process that took it. The kernel lets go of the lock
// when that process ends, however it ends, so a lock left by a dead process is simply taken
// over. Two lock objects of one process on the same file exclude each other as well.
namespace mv
{

class FileLock
{
public:
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Takes the lock without waiting. Fails with a text that names the holder ("process 1234")
    // when another lock holds the file, or with the reason when the file cannot be made.
    static Result<std::unique_ptr<FileLock>> tryAcquire(const std::string &path);
    // The pid written by the process that holds the lock now, or 0 when none holds it.
    static long holder(const std::string &path);

    const std::string &path() const { return m_path; }

private:
    FileLock(std::string path, int fd);
    std::string m_path;
    int m_fd = -1;
};

// Makes a private folder (mode 0700, with its missing parents) or checks one that exists: it
// must be a real folder (no symbolic link) owned by this user that no other user can write.
Status ensurePrivateFolder(const std::string &path);

// Deletes a folder with everything below it; symbolic links are removed, never followed.
bool deleteTree(const std::string &path);
// Starts the deletion of the folders named (as deleteTree) in a process of its own that goes on
// after this one ends; false when none could be started.
bool deleteTreesInBackground(const std::vector<std::string> &paths);

} // namespace mv
