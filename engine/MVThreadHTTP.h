// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QThread>

#include "engine/hmHTTPClient.h"

class ThmHTTP;
class TMVQItem;
class TMVTask;

// The short-lived worker thread of one fetch: sends the HEAD request and, as its answer
// requires, the GET request, and stores the body as the item's local file. It touches the item
// only in calls handed to the main thread.
class TThreadHTTP : public QThread
{
public:
    explicit TThreadHTTP(ThmHTTP *owner);
    ~TThreadHTTP() override; // waits for the thread

    mv::HttpClient *HTTP = nullptr; // the owner's client, not owned
    TMVQItem *QItem = nullptr;      // not owned
    std::string UserName, Password;
    std::atomic<bool> Busy{false};

    // Of the last response head.
    std::string StatusCode, StatusText, Location, Date, ContentType, Server, ContentLength, LastModified;

    // Fills the fields above from HTTP->Headers. Header names are matched exactly, letter case
    // and colon included ("content-length:" is not "Content-Length:").
    void ParseResponseHeaders();

    // Redirections followed within one fetch.
    static constexpr int MaxRedirects = 5;

    // Main thread, before StartFetch: what the fetch needs of its item and task.
    void PrepareFetch();
    // The worker lives as long as its fetch component and runs one fetch per StartFetch, which
    // sets Busy; the worker clears it after the fetch's last step unless another is waiting.
    void StartFetch();
    void Quit();

protected:
    void run() override;
    void Execute();

private:
    enum class Outcome { Body, Updated, Failed, WriteFailed };
    Outcome fetch();
    Outcome afterHead();
    Outcome getBody(bool headDecides);
    Outcome fetchWithGet();
    mv::HeadVerdict onGetHead();
    void markUpdated();
    void noteNotFound();
    void noteHead(bool partial);
    void setBodyLimit();
    bool isRedirectAnswer() const;
    std::string followRedirect(int hop, std::vector<std::string> &visited);
    std::string checkHead() const;
    std::string checkSize() const;
    void finishItem();
    void endFetch();
    void failurePath();
    // The body could not be written (a full disk): nothing of it stays, the item waits for the
    // next run as it was, and the run is stopped.
    Outcome writeFailed(int err);
    bool sync(const std::function<void()> &fn);
    void syncSoon(std::function<void()> fn);
    bool credentialsFor(const std::string &url) const;
    mv::Status request(bool head);

    // Worker: the file side of saving the body (the temporary file put in place).
    mv::Status commitBody();
    // Main thread.
    void RefreshItem();
    void SaveBody(const mv::Status &committed);
    void createFailed(const std::string &path);

    ThmHTTP *m_owner;
    std::mutex m_jobMutex;
    std::condition_variable m_jobReady;
    bool m_job = false;
    bool m_quit = false;
    std::string m_savedURL;       // HTTP->URL at the start
    std::string m_localFile;      // the item's own local file
    std::string m_previousResult; // the item's result text at the start
    std::string m_siteKey;        // host:port of the task's start URL
    std::string m_siteKeyOf;      // the start URL m_siteKey is of
    const TMVTask *m_task = nullptr;
    std::string m_refusal;        // why the item ends in Error without a client failure
    mv::Status m_failure;         // the request that failed
    int64_t m_sizeMin = 0, m_sizeMax = 0;
    int m_lengthHeaders = 0;
    bool m_conflictingLength = false;
    bool m_hadLastModified = false;
    bool m_createFailed = false;
    bool m_getDecided = false; // the GET's own answer replaced the HEAD's decision
    bool m_shutdown = false;
    // How far the head of a fast-mode GET got, and what it decided.
    enum class GetHead { Pending, Redirect, Decided, Updated, WriteFailed, OpenFailed };
    GetHead m_getHead = GetHead::Pending;
    int m_openError = 0;
    std::function<void()> m_deferred; // an item update waiting for the next hand-off
    bool m_storeOwed = false;         // main thread: the item changed and is not yet stored
};
