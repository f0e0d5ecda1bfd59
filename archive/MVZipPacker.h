// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/MVZipComponent.h"

namespace mv
{

// The files of a fast Movrel-mode run going into the run's archive on a thread of its own, so
// that the main thread, which every connection waits on, only hands them over and notes what
// went in. The packer has the archive to itself while it runs.
class TaskZipPacker
{
public:
    struct Job {
        std::string file;    // the saved file, below the base folder
        std::string comment; // the entry's Zip comment (the page's title)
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
                  std::function<void(const std::vector<Done> &)> onDone);
    ~TaskZipPacker(); // Finish

    void Push(Job job);
    // Nothing waits to be packed and every result has reached onDone.
    bool Idle();
    // Stops: the file being added is cut short (and left out of the archive), files not
    // started yet stay unpacked, and the archive is closed whole.
    void Finish();
    // After Finish: the error number of a failed write when the archive was closed, else 0.
    int FinishWriteError() const { return m_finishWriteError; }

private:
    void run();

    TMVZipComponent m_zip;
    std::string m_base;
    std::string m_comment; // the comment of the file being added (packer thread)
    std::function<void(const std::vector<Done> &)> m_onDone;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::vector<Done> m_results;
    bool m_working = false, m_resultsPosted = false, m_quit = false;
    // A write to the archive failed: what comes later is left unpacked (the run stops).
    bool m_writeFailed = false;
    int m_finishWriteError = 0;
    bool m_archiveExisted = false; // the archive held something before this packer began
    // Results posted to the main thread reach onDone only while the packer lives.
    std::shared_ptr<TaskZipPacker *> m_self;
    std::thread m_thread;
};

} // namespace mv
