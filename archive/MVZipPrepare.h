// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

// Files queued for the run's archive are read and compressed ahead on worker threads, so that
// the add on the main thread only appends what is ready (this header stays inside archive/).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace mv::zip
{

// Which file a prepared entry was made from: a file replaced or changed since no longer
// matches, and is then compressed at the add as usual.
struct FileIdentity {
    uint64_t inode = 0, size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileIdentity &) const = default;
};
FileIdentity identityOf(const struct stat &st);

// The data of one entry as it goes into the archive: deflated (raw) at `level`, or the file's
// bytes when level is 0, with the CRC and size of the file.
struct PreparedData {
    FileIdentity file;
    int level = 0;
    uint32_t crc = 0;
    std::string bytes;
};

class Preparer
{
public:
    // Files above this size are left to the add itself; at most this much file data waits.
    static constexpr uint64_t MaxFileSize = 8u << 20;
    static constexpr uint64_t MaxPendingBytes = 48u << 20;
    static constexpr size_t MaxPendingFiles = 2048;

    // Two threads keep up with a fast download; more of them slow the download's own threads
    // down more than they shorten the wait for the archive at its end.
    explicit Preparer(int threads = 2);
    ~Preparer();
    Preparer(const Preparer &) = delete;
    Preparer &operator=(const Preparer &) = delete;

    // Queues the file for preparing at `level` (0 stores). False when the budget is spent:
    // the caller offers it again later. A file already queued or too large counts as done.
    bool submit(const std::string &path, int level);
    // The prepared data of the file, when it was made at this level from the file as it is
    // now; waits for a job that a worker is doing. A job not started yet is dropped.
    std::optional<PreparedData> take(const std::string &path, const FileIdentity &now, int level);
    // Drops every job and result (the run ended).
    void clear();

private:
    enum class JobState { Queued, Working, Ready, Failed };
    struct Job {
        JobState state = JobState::Queued;
        int level = 0;
        uint64_t budget = 0;
        PreparedData data;
    };

    void work();
    static bool prepare(const std::string &path, int level, PreparedData &out);
    void release(const std::string &path); // lock held

    const int m_threadCount;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<std::string> m_queue;
    std::unordered_map<std::string, Job> m_jobs;
    uint64_t m_pendingBytes = 0;
    uint64_t m_generation = 0;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

} // namespace mv::zip
