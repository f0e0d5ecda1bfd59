// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZipPacker.h"

#include <chrono>

#include "platform/MVFiles.h"
#include "platform/MainThread.h"

#include <pthread.h>
#include <unistd.h>

namespace mv
{

namespace
{

// Files that wait are read and compressed ahead, at most this many at a time.
constexpr size_t LookaheadFiles = 512;

} // namespace

TaskZipPacker::TaskZipPacker(const std::string &archive,
                             const std::string &baseFolder,
                             int compression,
                             const std::string &storedExtensions,
                             std::function<void(const std::vector<Done> &)> onDone)
    : m_base(baseFolder)
    , m_onDone(std::move(onDone))
    , m_self(std::make_shared<TaskZipPacker *>(this))
{
    m_zip.ZipFileName = archive;
    m_archiveExisted = mv::fileSize(archive) > 0;
    m_zip.BaseDirectory = baseFolder;
    m_zip.UsePaths = true;
    m_zip.Recurse = false;
    m_zip.KeepWriterOpen = true;
    m_zip.HoldFailedWriter = true; // closed by Finish, once the run has made room
    m_zip.ProcessMessages = false;
    m_zip.Compression = compression;
    m_zip.StoredExtensions = storedExtensions;
    m_zip.OnFileComment = [this](TZipFileComment &request) { request.Comment = m_comment; };
    m_thread = std::thread([this] { run(); });
}

TaskZipPacker::~TaskZipPacker()
{
    Finish();
}

void TaskZipPacker::Push(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool TaskZipPacker::Idle()
{
    std::lock_guard lock(m_mutex);
    return m_queue.empty() && !m_working && m_results.empty() && !m_resultsPosted;
}

void TaskZipPacker::Finish()
{
    if (!m_thread.joinable())
        return;
    bool cut = false; // a file being packed is cut short
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        if (m_working)
            m_zip.Abort = cut = true;
    }
    m_wake.notify_one();
    m_thread.join();
    m_zip.Abort = false;
    m_zip.Flush();
    m_finishWriteError = m_zip.TakeWriteError();
    // An archive this packer began and left without an entry (the disk filled, or the run
    // stopped, before its first file was whole) is no archive to keep: the next run begins it
    // again, with the files still in the run folder.
    if ((cut || m_writeFailed) && !m_archiveExisted && m_zip.EntryCount() == 0)
        (void)::unlink(m_zip.ZipFileName.c_str());
    m_zip.DropPrepared();
    std::vector<Done> results;
    {
        std::lock_guard lock(m_mutex);
        results.swap(m_results);
        m_queue.clear();
        m_working = m_resultsPosted = false;
    }
    m_self.reset(); // results still posted find no packer
    if (!results.empty() && m_onDone)
        m_onDone(results);
}

void TaskZipPacker::run()
{
    pthread_setname_np(pthread_self(), "Movrel packer");
    size_t offered = 0; // files at the front of the queue offered to compress ahead
    for (;;) {
        Job job;
        std::vector<std::string> candidates;
        {
            std::unique_lock lock(m_mutex);
            while (!m_quit && m_queue.empty()) {
                // Between files the archive is checkpointed once no file came for a while.
                if (m_wake.wait_for(lock, std::chrono::milliseconds(500)) == std::cv_status::timeout) {
                    lock.unlock();
                    m_zip.CheckpointIfIdle();
                    lock.lock();
                }
            }
            if (m_quit)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            if (m_writeFailed)
                continue; // left for the next run, which packs every file not in the archive
            offered = offered > 0 ? offered - 1 : 0;
            for (size_t i = offered; i < m_queue.size() && i < LookaheadFiles; ++i)
                candidates.push_back(m_queue[i].file);
            m_working = true;
        }
        // Only this thread takes files off the queue, so the places counted stay right.
        for (const std::string &file : candidates) {
            if (!m_zip.PrepareAhead(file))
                break;
            ++offered;
        }

        std::string name;
        const bool inside = entryNameBelow(job.file, m_base, name);
        m_comment = job.comment;
        m_zip.FilesToProcess = {inside ? name : job.file};
        const int code = m_zip.Add(TZipAddMode::AddReplace);
        const int writeError = m_zip.TakeWriteError();

        std::lock_guard lock(m_mutex);
        if (writeError != 0) {
            m_writeFailed = true;
            offered = 0;
            m_zip.DropPrepared();
        }
        m_results.push_back({std::move(job.file), std::move(name), std::move(job.comment), code, writeError});
        m_working = false;
        if (!m_resultsPosted) {
            m_resultsPosted = true;
            std::weak_ptr<TaskZipPacker *> self = m_self;
            mv::Queue([self] {
                const auto alive = self.lock();
                if (!alive)
                    return;
                TaskZipPacker *packer = *alive;
                std::vector<Done> results;
                {
                    std::lock_guard lock(packer->m_mutex);
                    results.swap(packer->m_results);
                    packer->m_resultsPosted = false;
                }
                if (packer->m_onDone)
                    packer->m_onDone(results);
            });
        }
    }
}

} // namespace mv
