// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/hmHTTP.h"

#include <algorithm>
#include <chrono>

#include <QLoggingCategory>

#include "core/MVUrlList.h"
#include "core/TMVApp.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
#include "engine/MVThreadHTTP.h"
#include "platform/MVUserInterface.h"
#include "platform/MainThread.h"

Q_LOGGING_CATEGORY(lcHttp, "movrel.engine.http")

ThmHTTP::ThmHTTP()
    : HTTP(std::make_unique<mv::HttpClient>())
{
    mv::HttpClient &client = *HTTP;
    client.OnOpen = [this] { setStatus("Opening connection..."); };
    client.OnConnected = [this] { setStatus("Waiting for reply..."); };
    client.OnHostFound = [this] { setStatus("Host Found"); };
    client.OnProgress = [this](int percent, int64_t bytes) {
        m_state = ThmHTTPState::hsDownloading;
        setStatus("Downloading...");
        m_percent = percent;
        m_bytes = bytes;
    };
    client.OnClosed = [this] {
        if (m_state != ThmHTTPState::hsError) {
            setStatus("Connection closed");
            m_state = ThmHTTPState::hsComplete;
        }
    };
    client.OnError = [this](const std::string &message) {
        m_state = ThmHTTPState::hsError;
        setStatus(message);
    };
}

ThmHTTP::~ThmHTTP()
{
    Stop();
    ThreadHTTP.reset();
}

std::string ThmHTTP::Status() const
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

void ThmHTTP::setStatus(const std::string &text)
{
    std::lock_guard lock(m_statusMutex);
    m_status = text;
}

bool ThmHTTP::Finished() const
{
    return HTTP->Tag.load() == 1;
}

void ThmHTTP::failStart(const std::string &message)
{
    // A fetch that cannot begin ends at once, so that its slot finishes the item as an error
    // instead of waiting for a worker that never runs.
    HTTP->OnError(message);
    ThreadHTTP.reset();
    if (QItem) {
        QItem->DownloadResult() = message;
        UpdateItem(QItem, false);
    }
    HTTP->Tag = 1;
    if (OnFinished)
        OnFinished();
}

void ThmHTTP::Start()
{
    if (!ThreadHTTP)
        ThreadHTTP = std::make_unique<TThreadHTTP>(this);
    HTTP->TimeOut = TimeOut;
    // Fast mode keeps the slot's connection and sends one GET per URL.
    HTTP->KeepAlive = App().FastMode;
    HTTP->MaximumRate = RateLimit;
    // A capped body must not be taken for one that trickles: the least rate stays below the cap.
    HTTP->MinimumRate = RateLimit > 0 ? std::min<int64_t>(1024, std::max<int64_t>(1, RateLimit / 4)) : 1024;
    m_state = ThmHTTPState::hsConnecting;
    setStatus("Connecting...");
    m_bytes = 0;
    m_percent = 0;
    m_serverHeader.clear();
    m_hadLastModified = false;
    m_answerTime = 0;
    m_writeFailed = false;
    HTTP->Tag = 0;
    HTTP->ClearCancel();

    ThreadHTTP->HTTP = HTTP.get();
    ThreadHTTP->QItem = QItem;
    ThreadHTTP->UserName = UserName;
    ThreadHTTP->Password = Password;

    mv::Status proxy = HTTP->SetProxy(Proxy);
    if (!proxy)
        return failStart(proxy.error());
    HTTP->ProxyUserName = ProxyUsername;
    HTTP->ProxyPassword = ProxyPassword;
    // HTTPS is taken for the items of "Modern Web" tasks only.
    HTTP->AllowHttps = QItem && QItem->Task && QItem->Task->Profile.ModernWeb;
    HTTP->CAFile = App().CAFile;
    mv::Status url = HTTP->SetURL(URL);
    if (!url) {
        UI().MessageDlg("Invalid URL" + URL, TMsgDlgType::mtError, TMsgDlgButtons::OK);
        return failStart(url.error());
    }
    HTTP->UserAgent = App().UserAgent;
    if (!QItem)
        return failStart("No item to fetch");

    try {
        ThreadHTTP->PrepareFetch();
    } catch (const std::exception &e) {
        return failStart(std::string("Error: ") + e.what());
    }
    // StartFetch sets Busy before the worker can run: a Stop right after Start waits for it.
    if (!ThreadHTTP->isRunning())
        ThreadHTTP->start(QThread::IdlePriority);
    ThreadHTTP->StartFetch();
}

void ThmHTTP::Stop()
{
    if (m_state == ThmHTTPState::hsIdle)
        return;
    m_state = ThmHTTPState::hsStopping;
    m_stopping = true;
    if (ThreadHTTP && ThreadHTTP->isRunning())
        ThreadHTTP->setPriority(QThread::NormalPriority);
    HTTP->Cancel();
    // The worker's last calls to the main thread run while we wait. Cancelling ends a
    // transfer within a second; the bound only guards against a worker that never returns.
    auto busy = [this] {
        HTTP->Cancel();
        return ThreadHTTP && ThreadHTTP->Busy.load();
    };
    const auto limit = std::chrono::minutes(5);
    if (!mv::WaitWhile(busy, std::chrono::duration_cast<std::chrono::milliseconds>(limit)))
        qCWarning(lcHttp) << "fetch worker did not end after cancel";
    m_state = ThmHTTPState::hsIdle;
    m_stopping = false;
}

void ThmHTTP::ReleaseThread()
{
    // The worker has passed its last step; it waits for the component's next fetch.
    m_state = ThmHTTPState::hsIdle;
}
