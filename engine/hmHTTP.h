// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/hmHTTPClient.h"

class TMVQItem;
class TThreadHTTP;

enum class ThmHTTPState : uint8_t { hsIdle, hsConnecting, hsDownloading, hsComplete, hsError, hsStopping };

// The fetch component of one connection slot: fetches one item of the URL list with a worker
// thread (a HEAD request, then a GET as the answer requires) and reports its progress.
//
// The slot fills the public fields and calls Start on the main thread. While the worker runs,
// State, Status, Percent and Bytes may be read from any thread; Finished() tells that the
// worker has done its last step, after which the slot finishes the item and calls
// ReleaseThread().
class ThmHTTP
{
public:
    ThmHTTP();
    ~ThmHTTP(); // stops a fetch in progress
    ThmHTTP(const ThmHTTP &) = delete;
    ThmHTTP &operator=(const ThmHTTP &) = delete;

    std::unique_ptr<mv::HttpClient> HTTP;
    std::unique_ptr<TThreadHTTP> ThreadHTTP;
    std::string URL;
    TMVQItem *QItem = nullptr;
    std::string Proxy; // "host:port", or empty for a direct connection
    std::string ProxyUsername, ProxyPassword;
    std::string UserName, Password; // the task's site credentials

    // Called (on the worker's thread) once a fetch has finished, so that a dispatcher can take
    // the slot back at once.
    std::function<void()> OnFinished;
    // Fast mode: called instead on the main thread, in the worker's last hand-off (Finished()
    // is true by then), so that the slot may be given its next item in the same hand-off; the
    // worker then goes on with it.
    std::function<void()> OnFinishedMain;

    // Seconds without progress (or with a body slower than 1 KB a second) before a wait fails
    // with "Operation timed out".
    static constexpr int DefaultTimeOut = 300;
    int TimeOut = DefaultTimeOut;
    // Most bytes a second this connection may receive; 0 sets no cap.
    int64_t RateLimit = 0;
    // Seconds a fetch may take in all before it fails; 0: ten TimeOuts.
    int OverallTimeOut = 0;
    // Largest body taken when the profile sets no size limit for the item's kind.
    int64_t BodyLimit = int64_t(2) * 1024 * 1024 * 1024;

    int Percent() const { return m_percent.load(); } // -1 while the total is unknown
    int64_t Bytes() const { return m_bytes.load(); }
    ThmHTTPState State() const { return m_state.load(); }
    bool Stopping() const { return m_stopping.load(); } // Stop() waits for the worker
    void SetState(ThmHTTPState state) { m_state = state; }
    std::string Status() const;
    // The worker of the last Start has finished (the client's Tag is 1).
    bool Finished() const;
    // The last fetch could not write its file (a full disk): its item waits for the next run.
    bool WriteFailed() const { return m_writeFailed.load(); }

    // Main thread: starts fetching QItem from URL.
    void Start();
    // Main thread: cancels a fetch in progress and waits for its worker, letting the worker's
    // calls to the main thread run meanwhile; ends in hsIdle.
    void Stop();
    // Main thread, after Finished(): back to hsIdle, the worker freed.
    void ReleaseThread();

    // What the last finished fetch learned about the server (the "Server:" header, and
    // whether a "Last-Modified:" header was sent).
    const std::string &ServerHeader() const { return m_serverHeader; }
    bool HadLastModified() const { return m_hadLastModified; }
    // How long the last finished fetch's answer took (microseconds, 0 when none came).
    int64_t AnswerTime() const { return m_answerTime; }

private:
    friend class TThreadHTTP;
    void setStatus(const std::string &text);
    void failStart(const std::string &message);

    std::atomic<ThmHTTPState> m_state{ThmHTTPState::hsIdle};
    std::atomic<int> m_percent{0};
    std::atomic<int64_t> m_bytes{0};
    std::atomic<bool> m_writeFailed{false};
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_statusMutex;
    std::string m_status;
    std::string m_serverHeader;
    bool m_hadLastModified = false;
    int64_t m_answerTime = 0;
};
