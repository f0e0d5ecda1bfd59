// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZipPrepare.h"

#include "platform/MVFiles.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::zip
{

// Workers read whole files ahead of the add and keep each one's CRC and its plain or deflated
// bytes in memory until they are collected. A path goes from submit through m_queue to a worker,
// which runs prepare without the lock and stores the outcome in m_jobs, where take looks for it.
// m_mutex guards the queue, the job map, the byte budget and the generation counter. A finished
// job keeps its share of the budget until take or clear drops it, so submit starts refusing files
// when results are not collected.
FileIdentity identityOf(const struct stat &st)
{
    return {uint64_t(st.st_ino), uint64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace
{

bool readAll(int fd, uint64_t size, std::string &out)
{
    out.resize(size);
    char extra;
    // ... and the file did not grow meanwhile.
    return readAllAt(fd, out.data(), size, 0) && ::pread(fd, &extra, 1, off_t(size)) == 0;
}

// Raw deflate of a whole file at the add's level. A buffer held whole goes through libdeflate,
// which takes about half the time of zlib's stream for the same size of output.
bool deflateRaw(const std::string &in, int level, std::string &out)
{
    // One compressor per thread and level: making one costs more than a small file's compression.
    struct Compressor {
        // Level -1 matches no level that reaches deflateRaw, so the first call on a thread makes a
        // compressor.
        int level = -1;
        libdeflate_compressor *c = nullptr;
        ~Compressor()
        {
            if (c)
                libdeflate_free_compressor(c);
        }
    };
    thread_local Compressor kept;
    if (kept.level != level) {
        if (kept.c)
            libdeflate_free_compressor(kept.c);
        kept.c = libdeflate_alloc_compressor(level);
        // After a failed allocation the level goes back to -1, so that the next call tries again
        // and does not take the null pointer for a kept compressor.
        kept.level = kept.c ? level : -1;
    }
    if (!kept.c)
        return false;
    // The bound is the largest output this input can give, so the buffer is sized once and cut to
    // the real length afterwards.
    out.resize(libdeflate_deflate_compress_bound(kept.c, in.size()));
    const size_t n = libdeflate_deflate_compress(kept.c, in.data(), in.size(), out.data(), out.size());
    out.resize(n);
    return n > 0;
}

} // namespace

Preparer::Preparer(int threads)
    : m_threadCount(threads < 1 ? 1 : threads)
{
}

// Files still queued are not prepared: a worker leaves as soon as it sees m_quit, after finishing
// at most the file it is on. The lock is released before the joins because the workers need it to
// get out.
Preparer::~Preparer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

bool Preparer::submit(const std::string &path, int level)
{
    struct stat st {
    };
    // True here means that there is nothing to offer again, not that data will be ready: take
    // finds no job for such a path and returns nothing.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > MaxFileSize)
        return true;
    // The fixed 256 bytes make even an empty file count, so a 1000-byte file costs 1256. The job
    // remembers this figure, and release gives back exactly the same amount.
    const uint64_t budget = uint64_t(st.st_size) + 256;
    {
        std::lock_guard lock(m_mutex);
        if (m_jobs.count(path))
            return true;
        // Jobs count from submit until they are taken, finished ones included. Nothing has been
        // changed yet when this returns false.
        if (m_jobs.size() >= MaxPendingFiles || (m_pendingBytes > 0 && m_pendingBytes + budget > MaxPendingBytes))
            return false;
        Job &job = m_jobs[path];
        job.level = level;
        job.budget = budget;
        m_pendingBytes += budget;
        m_queue.push_back(path);
        // Started when first needed, so that a program that never packs a run has no threads.
        if (m_threads.empty())
            for (int i = 0; i < m_threadCount; ++i)
                m_threads.emplace_back([this] { work(); });
    }
    m_wake.notify_one();
    return true;
}

std::optional<PreparedData> Preparer::take(const std::string &path, const FileIdentity &now, int level)
{
    std::unique_lock lock(m_mutex);
    auto it = m_jobs.find(path);
    if (it == m_jobs.end())
        return std::nullopt;
    if (it->second.state == JobState::Working) {
        // The wait gives up the lock, so clear may erase the job and a submit may rehash the map
        // meanwhile. The iterator is therefore looked up afresh at each check.
        m_done.wait(lock, [&] {
            it = m_jobs.find(path);
            return it == m_jobs.end() || it->second.state != JobState::Working;
        });
        if (it == m_jobs.end())
            return std::nullopt;
    }
    std::optional<PreparedData> result;
    // A failed job, another level or a changed file leaves the result empty. The job is released
    // in each of these cases, so its budget comes back and the path can be submitted again.
    if (it->second.state == JobState::Ready && it->second.level == level && it->second.data.file == now)
        result = std::move(it->second.data);
    // A queued job is done by the add itself; its place in the queue is skipped by the workers.
    release(path);
    return result;
}

void Preparer::clear()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_jobs.clear();
    m_pendingBytes = 0;
    // Workers in the middle of a file cannot be stopped. The new generation tells them on their
    // return that their result belongs to a dropped job.
    ++m_generation;
}

void Preparer::release(const std::string &path)
{
    const auto it = m_jobs.find(path);
    if (it == m_jobs.end())
        return;
    m_pendingBytes -= it->second.budget;
    m_jobs.erase(it);
}

void Preparer::work()
{
    pthread_setname_np(pthread_self(), "Movrel zip");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        const std::string path = std::move(m_queue.front());
        m_queue.pop_front();
        auto it = m_jobs.find(path);
        if (it == m_jobs.end() || it->second.state != JobState::Queued)
            continue; // taken by the add meanwhile
        // Working makes take wait instead of dropping the job, and keeps a second queue entry for
        // the same path from starting it again.
        it->second.state = JobState::Working;
        const int level = it->second.level;
        const uint64_t generation = m_generation;
        lock.unlock();
        PreparedData data;
        const bool ok = prepare(path, level, data);
        lock.lock();
        it = m_jobs.find(path);
        // The path alone is not enough: after clear the same path may be queued again and be
        // Working on another thread. The old worker still holds the earlier generation, so its
        // data is thrown away.
        if (generation == m_generation && it != m_jobs.end() && it->second.state == JobState::Working) {
            it->second.state = ok ? JobState::Ready : JobState::Failed;
            it->second.data = std::move(data);
        }
        // This is sent even when the result was dropped, since a take whose job was cleared has no
        // other wake-up.
        m_done.notify_all();
    }
}

bool Preparer::prepare(const std::string &path, int level, PreparedData &out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat before {
    }, after{};
    std::string content;
    // The size is checked again because the file may have grown since submit. Equal identities
    // before and after the read show that the bytes, the CRC and the recorded identity belong to
    // one state of the file.
    bool ok = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && uint64_t(before.st_size) <= MaxFileSize
              && readAll(fd, uint64_t(before.st_size), content) && ::fstat(fd, &after) == 0
              && identityOf(before) == identityOf(after);
    ::close(fd);
    if (!ok)
        return false;
    out.file = identityOf(before);
    out.level = level;
    // The CRC is of the uncompressed bytes and must be taken before content is moved away below.
    out.crc = libdeflate_crc32(0, content.data(), content.size());
    if (level <= 0)
        out.bytes = std::move(content);
    else if (!deflateRaw(content, level, out.bytes))
        return false;
    return true;
}

} // namespace mv::zip
