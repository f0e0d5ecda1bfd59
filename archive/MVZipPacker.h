// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archive/MVZipComponent.h"

namespace mv
{

// The files of a fast Movrel-mode run going into the run's archive on a thread of its own, so
// that the main thread, which every connection waits on, only hands them over and notes what
// went in. The packer has the archive to itself while it runs.
//
// With removeFiles, a file packed (unless its job keeps it) leaves the run folder on the packer's thread as soon as a
// checkpoint made after its add has put the archive on the disk whole, so that the run folder
// is emptied along the run and not all at its end. A file goes only when its add succeeded with
// no write error, it is not queued again, and it is still the very file that was added (inode,
// size and modification time as taken before the add): a file replaced or rewritten since
// stays. It is first moved aside under a name of its own and checked there once more, so that a
// file renamed over it meanwhile is never the one removed.
class TaskZipPacker
{
public:
    struct Job {
        std::string file;    // the saved file, below the base folder
        std::string comment; // the entry's Zip comment (the page's title)
        bool keep = false;   // stays in the run folder once packed (a page the run reads again)
    };
    struct Done {
        std::string file, name, comment;
        int code = 0;       // the component's result code of the add
        int writeError = 0; // the error number of a failed write to the archive
    };
    // onDone runs on the main thread with the files packed since its last call.
    TaskZipPacker(const std::string &archive,
                  const std::string &baseFolder,
                  int compression,
                  const std::string &storedExtensions,
                  std::function<void(const std::vector<Done> &)> onDone,
                  bool removeFiles = false);
    ~TaskZipPacker(); // Finish

    void Push(Job job);
    void Push(std::vector<Job> jobs); // in this order, with one wake-up of the packer
    // Nothing waits to be packed and every result has reached onDone.
    bool Idle();
    // Stops: the file being added is cut short (and left out of the archive), files not
    // started yet stay unpacked, and the archive is closed whole.
    void Finish();
    // After Finish: the error number of a failed write when the archive was closed, else 0.
    int FinishWriteError() const { return m_finishWriteError; }

    // The name a packed file has while it is being removed.
    static constexpr const char *RemovingSuffix = ".~mvpacked";

private:
    struct Packed {
        std::string path;
        uint64_t inode = 0, size = 0;
        int64_t mtimeNs = 0;
        uint64_t checkpoint = 0; // the archive's checkpoint count before the add
    };
    void run();
    // Packer thread: puts the held adds' bytes in the archive file, then hands their results to
    // the main thread and their files to the removal.
    void commitHeld();
    // Packer thread: hands the packed files that a checkpoint covers to the remover.
    void removeCovered();
    // Remover thread: takes them out of the run folder, so that the packer goes on adding
    // meanwhile (a removal's calls cost more than an add).
    void removeLoop();
    bool removeIfSame(const Packed &file);

    TMVZipComponent m_zip;
    std::string m_base;
    std::string m_comment; // the comment of the file being added (packer thread)
    std::function<void(const std::vector<Done> &)> m_onDone;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::unordered_map<std::string, int> m_waiting; // files in m_queue, with how often
    const bool m_removeFiles;
    std::deque<Packed> m_packed;   // packed files still in the run folder (packer thread)
    // Adds whose bytes may still wait in the archive's buffer, and their removable files
    // (packer thread).
    std::vector<Done> m_held;
    std::vector<Packed> m_heldPacked;
    bool m_removalStopped = false; // a checkpoint failed: what is packed stays (packer thread)
    bool m_folderSynced = false;   // the archive's own name is on the disk (packer thread)
    std::chrono::steady_clock::time_point m_lastCheckpoint{};
    uint64_t m_lastCheckpointCount = 0;
    std::vector<Done> m_results;
    bool m_working = false, m_resultsPosted = false, m_quit = false;
    // A write to the archive failed: what comes later is left unpacked (the run stops).
    bool m_writeFailed = false;
    int m_finishWriteError = 0;
    bool m_archiveExisted = false; // the archive held something before this packer began
    // Results posted to the main thread reach onDone only while the packer lives.
    std::shared_ptr<TaskZipPacker *> m_self;
    std::mutex m_removeMutex;
    std::condition_variable m_removeWake;
    std::deque<Packed> m_toRemove; // covered by a checkpoint, for the remover
    bool m_removerQuit = false;
    std::thread m_thread;
    std::thread m_remover;
};

} // namespace mv
