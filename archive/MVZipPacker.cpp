// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZipPacker.h"

#include <chrono>

#include "archive/MVZipPrepare.h"
#include "platform/MVFiles.h"
#include "platform/MainThread.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv
{

namespace
{

// Files that wait are read and compressed ahead, at most this many at a time.
constexpr size_t LookaheadFiles = 512;
// While files keep coming, the results of at most this many adds wait for one write of the
// archive's buffer.
constexpr size_t HeldResults = 64;
// Packed files wait for a checkpoint to leave the run folder: when the queue runs dry with this
// many waiting, one comes this long after the last, so that the removal keeps pace with the
// download (a slow download gets its checkpoints as before).
constexpr size_t RemovalBatch = 64;
constexpr auto RemovalCheckpointGap = std::chrono::milliseconds(300);

bool sameFile(const struct stat &st, uint64_t inode, uint64_t size, int64_t mtimeNs)
{
    const mv::zip::FileIdentity now = mv::zip::identityOf(st);
    return S_ISREG(st.st_mode) && now.inode == inode && now.size == size && now.mtimeNs == mtimeNs;
}

} // namespace

TaskZipPacker::TaskZipPacker(const std::string &archive,
                             const std::string &baseFolder,
                             int compression,
                             const std::string &storedExtensions,
                             std::function<void(const std::vector<Done> &)> onDone,
                             bool removeFiles)
    : m_base(baseFolder)
    , m_onDone(std::move(onDone))
    , m_removeFiles(removeFiles)
    , m_self(std::make_shared<TaskZipPacker *>(this))
{
    m_zip.ZipFileName = archive;
    m_archiveExisted = mv::fileSize(archive) > 0;
    m_zip.BaseDirectory = baseFolder;
    m_zip.UsePaths = true;
    m_zip.Recurse = false;
    m_zip.KeepWriterOpen = true;
    m_zip.DeferWrites = true;
    m_zip.HoldFailedWriter = true; // closed by Finish, once the run has made room
    m_zip.ProcessMessages = false;
    m_zip.Compression = compression;
    m_zip.StoredExtensions = storedExtensions;
    m_zip.OnFileComment = [this](TZipFileComment &request) { request.Comment = m_comment; };
    m_thread = std::thread([this] { run(); });
    if (m_removeFiles)
        m_remover = std::thread([this] { removeLoop(); });
}

TaskZipPacker::~TaskZipPacker()
{
    Finish();
}

void TaskZipPacker::Push(Job job)
{
    std::vector<Job> one;
    one.push_back(std::move(job));
    Push(std::move(one));
}

void TaskZipPacker::Push(std::vector<Job> jobs)
{
    if (jobs.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        for (Job &job : jobs) {
            ++m_waiting[job.file];
            m_queue.push_back(std::move(job));
        }
    }
    // One wake-up for the lot: a packer that keeps up waits between files, and a wake-up for
    // each of them cost the main thread a system call a file.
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
    if (m_remover.joinable()) {
        // What is not removed yet stays: it is in the archive, and the run folder's end clears it.
        {
            std::lock_guard lock(m_removeMutex);
            m_removerQuit = true;
        }
        m_removeWake.notify_one();
        m_remover.join();
    }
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
        m_waiting.clear();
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
                // Files packed since the last checkpoint wait for the next to leave the run
                // folder: it comes soon once the queue ran dry.
                if (!m_writeFailed && !m_removalStopped && m_packed.size() >= RemovalBatch
                    && m_packed.back().checkpoint == m_zip.Checkpoints()) {
                    const auto due = m_lastCheckpoint + RemovalCheckpointGap;
                    if (std::chrono::steady_clock::now() < due) {
                        m_wake.wait_until(lock, due);
                        continue;
                    }
                    lock.unlock();
                    const uint64_t was = m_zip.Checkpoints();
                    m_zip.Checkpoint();
                    // No checkpoint could be made (a write failed): the files stay for the end.
                    m_removalStopped = m_zip.Checkpoints() == was;
                    removeCovered();
                    lock.lock();
                    continue;
                }
                // Between files the archive is checkpointed once no file came for a while.
                if (m_wake.wait_for(lock, std::chrono::milliseconds(500)) == std::cv_status::timeout) {
                    lock.unlock();
                    m_zip.CheckpointIfIdle();
                    removeCovered();
                    lock.lock();
                }
            }
            if (m_quit) {
                lock.unlock();
                commitHeld();
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            if (const auto it = m_waiting.find(job.file); it != m_waiting.end() && --it->second <= 0)
                m_waiting.erase(it);
            if (m_writeFailed) {
                offered = 0;
                continue; // left for the next run, which packs every file not in the archive
            }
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
        // What the file was when the add took it: only that very file may leave the run folder
        // later. A file below the run folder is looked at by the add itself (one look a file);
        // any other is looked at here, before the add.
        const bool removable = m_removeFiles && !job.keep;
        struct stat before {
        };
        const bool lookedAtHere =
            removable && !inside && ::lstat(job.file.c_str(), &before) == 0 && S_ISREG(before.st_mode);
        const uint64_t checkpoint = m_zip.Checkpoints();
        const int code = m_zip.Add(TZipAddMode::AddReplace);
        const int writeError = m_zip.TakeWriteError();
        mv::zip::FileIdentity id;
        bool known = false;
        if (lookedAtHere) {
            id = mv::zip::identityOf(before);
            known = true;
        } else if (removable && inside) {
            known = m_zip.AddedPlainFile(id);
        }
        if (known && code == mv::zipcode::Success && writeError == 0)
            m_heldPacked.push_back({job.file, id.inode, id.size, id.mtimeNs, checkpoint});
        m_held.push_back({std::move(job.file), std::move(name), std::move(job.comment), code, writeError});

        bool more = false;
        {
            std::lock_guard lock(m_mutex);
            more = !m_quit && !m_queue.empty() && !m_writeFailed;
        }
        // The added files' bytes wait in the archive's buffer while more files come, and go to
        // the file before the main thread hears of them.
        if (!more || m_held.size() >= HeldResults || writeError != 0)
            commitHeld();
        {
            std::lock_guard lock(m_mutex);
            m_working = false;
        }
        removeCovered();
    }
}

void TaskZipPacker::commitHeld()
{
    if (m_held.empty())
        return;
    int failed = m_zip.FlushWrites(), writeError = 0;
    if (failed != mv::zipcode::Success)
        writeError = m_zip.TakeWriteError();
    for (const Done &done : m_held)
        if (writeError == 0 && done.writeError != 0) {
            failed = done.code;
            writeError = done.writeError;
        }
    if (writeError != 0) {
        // A write failed while these adds' bytes waited: none of them counts as packed (the
        // archive was cut after its last whole entry), and nothing of them leaves the run folder.
        for (Done &done : m_held)
            if (done.writeError == 0 && done.code == mv::zipcode::Success) {
                done.code = failed;
                done.writeError = writeError;
            }
        m_heldPacked.clear();
    }
    for (Packed &file : m_heldPacked)
        m_packed.push_back(std::move(file));
    m_heldPacked.clear();
    {
        std::lock_guard lock(m_mutex);
        for (Done &done : m_held) {
            if (done.writeError != 0 && !m_writeFailed) {
                m_writeFailed = true;
                m_zip.DropPrepared();
            }
            m_results.push_back(std::move(done));
        }
        m_held.clear();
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

void TaskZipPacker::removeCovered()
{
    const uint64_t now = m_zip.Checkpoints();
    if (now != m_lastCheckpointCount) {
        m_lastCheckpointCount = now;
        m_lastCheckpoint = std::chrono::steady_clock::now();
    }
    if (m_packed.empty() || m_packed.front().checkpoint >= now || m_writeFailed)
        return;
    // The checkpoint synced the archive's data; its name in its folder goes to the disk once,
    // before the first file leaves.
    if (!m_folderSynced) {
        const int fd = ::open(mv::extractFilePath(m_zip.ZipFileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            return;
        m_folderSynced = true;
    }
    bool handed = false;
    {
        std::lock_guard lock(m_removeMutex);
        while (!m_packed.empty() && m_packed.front().checkpoint < now) {
            m_toRemove.push_back(std::move(m_packed.front()));
            m_packed.pop_front();
            handed = true;
        }
    }
    if (handed)
        m_removeWake.notify_one();
}

void TaskZipPacker::removeLoop()
{
    pthread_setname_np(pthread_self(), "Movrel remover");
    for (;;) {
        Packed file;
        {
            std::unique_lock lock(m_removeMutex);
            m_removeWake.wait(lock, [this] { return m_removerQuit || !m_toRemove.empty(); });
            if (m_removerQuit)
                return;
            file = std::move(m_toRemove.front());
            m_toRemove.pop_front();
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            // Queued again (a page rewritten at the end of the run): it goes in once more first.
            if (m_waiting.count(file.path) > 0)
                continue;
        }
        (void)removeIfSame(file);
    }
}

bool TaskZipPacker::removeIfSame(const Packed &file)
{
    struct stat st {
    };
    if (::lstat(file.path.c_str(), &st) != 0 || !sameFile(st, file.inode, file.size, file.mtimeNs))
        return false;
    // Moved aside first and checked there: a file renamed over the name meanwhile (a page
    // rewritten) is then either the one moved, and found different, or stays in place.
    const std::string aside = file.path + RemovingSuffix;
    if (::rename(file.path.c_str(), aside.c_str()) != 0)
        return false;
    // The file gives up its blocks and keeps its inode until the run folder goes: on ext4
    // without a journal an inode freed is passed over by every file created in its group for a
    // minute, and the run goes on creating thousands.
    if (::lstat(aside.c_str(), &st) == 0 && sameFile(st, file.inode, file.size, file.mtimeNs))
        return ::truncate(aside.c_str(), 0) == 0;
    // Another file took the name just before the move: it goes back, unless a newer one holds
    // the name already (then the moved one stays aside, for the end of the run to clear).
    if (::link(aside.c_str(), file.path.c_str()) == 0)
        (void)::unlink(aside.c_str());
    return false;
}

} // namespace mv
