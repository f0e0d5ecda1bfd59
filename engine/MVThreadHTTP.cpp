// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVThreadHTTP.h"

#include <array>
#include <exception>
#include <filesystem>

#include <QLoggingCategory>

#include "core/MVURL.h"
#include "core/MVURLModern.h"
#include "core/MVUrlList.h"
#include "core/MVWriteFailure.h"
#include "core/TMVApp.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
#include "engine/MVRequestExtras.h"
#include "engine/hmHTTP.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"
#include "platform/MainThread.h"

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace mv
{
namespace
{

bool isRedirect(const std::string &code)
{
    return code == "301" || code == "302" || code == "303" || code == "307" || code == "308";
}

// "host:port" of a URL in lower case, port 80 when the URL names none: the key that decides
// whether a request goes to the task's own site.
std::string hostPortKey(const std::string &url)
{
    // An HTTPS site is another key than the same host over plain HTTP: credentials given for
    // one never travel in the clear to the other.
    const bool https = startsWithNoCase(url, "https://");
    std::string rest = https ? url.substr(8) : startsWithNoCase(url, "http://") ? url.substr(7) : url;
    std::string hostPort = lowerCase(rest.substr(0, rest.find_first_of("/?#")));
    size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos || hostPort.find(']', colon) != std::string::npos)
        hostPort += https ? ":443" : ":80";
    return https ? "https:" + hostPort : hostPort;
}

// A Content-Length value: decimal digits only, small enough for 64 bits.
bool plainNumber(const std::string &text, int64_t &out)
{
    std::string t = trim(text);
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoll(t);
    return true;
}

std::vector<std::string> blankWords(const std::string &line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        size_t j = line.find(' ', i);
        if (j == std::string::npos)
            j = line.size();
        if (j > i)
            words.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    return words;
}

int64_t fileSize(const std::string &path)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : int64_t(size);
}

std::string shortened(const std::string &text)
{
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

} // namespace
} // namespace mv

using mv::startsWith;

TThreadHTTP::TThreadHTTP(ThmHTTP *owner)
    : m_owner(owner)
{
    setObjectName(QStringLiteral("TThreadHTTP"));
}

TThreadHTTP::~TThreadHTTP()
{
    Quit();
    wait();
}

void TThreadHTTP::StartFetch()
{
    {
        // Busy and the job are set together: the end of the last fetch clears Busy only when
        // no fetch is waiting, so that it never wipes this one's.
        std::lock_guard lock(m_jobMutex);
        m_job = true;
        Busy = true;
    }
    m_jobReady.notify_one();
}

void TThreadHTTP::endFetch()
{
    std::lock_guard lock(m_jobMutex);
    if (!m_job)
        Busy = false;
}

void TThreadHTTP::Quit()
{
    {
        std::lock_guard lock(m_jobMutex);
        m_quit = true;
    }
    m_jobReady.notify_one();
}

// One thread per connection slot, reused from fetch to fetch: starting a thread for every
// URL would cost the main thread more than most fetches take on a fast site.
void TThreadHTTP::run()
{
    for (;;) {
        {
            std::unique_lock lock(m_jobMutex);
            m_jobReady.wait(lock, [this] { return m_job || m_quit; });
            if (m_quit)
                return;
            m_job = false;
        }
        // A fetch runs at idle priority; a stop raised it so that the fetch ends soon. The
        // thread keeps its priority between fetches (each change is a system call).
        if (priority() != QThread::IdlePriority)
            setPriority(QThread::IdlePriority);
        Execute();
    }
}

bool TThreadHTTP::sync(const std::function<void()> &fn)
{
    if (m_shutdown)
        return false;
    try {
        // A change held back by syncSoon goes first, in the same hand-off.
        const bool ran = mv::Synchronize([&] {
            if (m_deferred) {
                const std::function<void()> deferred = std::move(m_deferred);
                m_deferred = nullptr;
                deferred();
            }
            // A held-back head update that no later update of the hand-off stored.
            if (m_storeOwed)
                RefreshItem();
            fn();
        });
        if (!ran)
            m_shutdown = true; // the program is closing: leave the item alone
    } catch (const std::exception &e) {
        // A damaged list record: the item cannot be kept up to date, so the fetch ends here.
        qCWarning(lcHttp) << "fetch of" << m_savedURL.c_str() << "failed:" << e.what();
        HTTP->OnError(std::string("Error: ") + e.what());
        m_shutdown = true;
    }
    return !m_shutdown;
}

// The item's update after the HEAD answer: at once at the screen's pace, so that the slot's row
// and the Explore page show it; in fast mode it travels with the fetch's next hand-off, with the
// same outcome and one hand-off less per URL.
void TThreadHTTP::syncSoon(std::function<void()> fn)
{
    if (!App().FastMode) {
        sync(fn);
        return;
    }
    if (!m_deferred) {
        m_deferred = std::move(fn);
        return;
    }
    m_deferred = [first = std::move(m_deferred), second = std::move(fn)] {
        first();
        second();
    };
}

bool TThreadHTTP::credentialsFor(const std::string &url) const
{
    // Site credentials go to the task's own site only.
    return !UserName.empty() && !Password.empty() && mv::hostPortKey(url) == m_siteKey;
}

mv::Status TThreadHTTP::request(bool head)
{
    bool withCredentials = credentialsFor(HTTP->URL());
    const std::string user = withCredentials ? UserName : std::string();
    const std::string password = withCredentials ? Password : std::string();
    // The run's wait, retries, headers, cookies and robots.txt go with every request.
    return mv::requestExtras::send(
        *HTTP, m_task, [&] { return head ? HTTP->Head(user, password) : HTTP->Get(user, password); });
}

void TThreadHTTP::Execute()
{
    // Busy was set by StartFetch, with the job.
    HTTP->Tag = 0;
    HTTP->Body.Clear();
    m_refusal.clear();
    m_failure = {};
    m_createFailed = m_getDecided = m_shutdown = false;
    // A fetch as a whole may take ten of its time-outs; a body that never ends fails then.
    const int overall = m_owner->OverallTimeOut;
    HTTP->SetDeadline(overall > 0 ? int64_t(overall) : int64_t(std::max(1, HTTP->TimeOut)) * 10);

    Outcome outcome = HTTP->KeepAlive ? fetchWithGet() : fetch();
    if (HTTP->URL() != m_savedURL) // a redirection was followed
        (void)HTTP->SetURL(m_savedURL);
    if (!m_shutdown) {
        if (outcome == Outcome::Body)
            finishItem();
        else if (outcome == Outcome::Failed)
            failurePath();
    }
    HTTP->Body.Clear();
    m_owner->m_serverHeader = Server;
    m_owner->m_hadLastModified = m_hadLastModified;
    m_owner->m_answerTime = HTTP->AnswerMicros;
    // Fast mode: the item's last update, the slot's finish and, when one waits, the start of
    // its next fetch go in one hand-off. The next fetch may then have begun: nothing of the
    // slot is touched after it.
    if (App().FastMode && m_owner->OnFinishedMain && !m_shutdown
        && sync([this] {
               HTTP->Tag = 1;
               m_owner->OnFinishedMain();
           })) {
        endFetch();
        return;
    }
    if ((m_deferred || m_storeOwed) && !m_shutdown)
        sync([] {});
    m_deferred = nullptr;
    m_storeOwed = false;
    // Once the tag is set the slot may start its next fetch at once. Busy stays set until
    // the worker's last step, so that a Stop waits for all of it.
    HTTP->Tag = 1;
    if (m_owner->OnFinished)
        m_owner->OnFinished();
    endFetch();
}

// Main thread, when the fetch starts: reads what the fetch needs from the item and its task,
// and sets up the range and the update check (the slot has just loaded the item's fields, so
// this costs the worker no hand-off of its own).
void TThreadHTTP::PrepareFetch()
{
    m_savedURL = HTTP->URL();
    {
        TMVQItem *item = QItem;
        TMVTask *task = item->Task;
        m_task = task;
        m_previousResult = item->DownloadResult();
        m_localFile = ComputeLocalFile(task, m_savedURL);
        item->LocalFile() = m_localFile;
        if (task->URL != m_siteKeyOf) { // the same task's fetch after fetch: worked out once
            m_siteKey = mv::hostPortKey(task->URL);
            m_siteKeyOf = task->URL;
        }
        const bool page = item->IsPage();
        m_sizeMin = page ? task->Profile.PageSizeMin : task->Profile.ResourceSizeMin;
        m_sizeMax = page ? task->Profile.PageSizeMax : task->Profile.ResourceSizeMax;

        HTTP->IfModifiedSince.clear();
        HTTP->Range = 0;
        if (item->Mark() == mv::mark::Update)
            HTTP->IfModifiedSince = item->LastModified();
        if (startsWith(m_previousResult, "Incomplete")) {
            int64_t n = 1;
            if (!mv::tryParseInt64(TextBetween(m_previousResult, "Incomplete (", " bytes)"), n))
                n = 1;
            // The byte before the end is fetched again. Without the partial file there is
            // nothing to continue, and a ranged body alone would become a wrong file.
            if (n - 1 > 0 && mv::fileSize(m_localFile) >= n - 1)
                HTTP->Range = n - 1;
        }
    }
}

TThreadHTTP::Outcome TThreadHTTP::fetch()
{
    std::vector<std::string> visited{HTTP->URL()};
    for (int hop = 0;; ++hop) {
        m_failure = request(true);
        if (!m_failure)
            return Outcome::Failed;
        ParseResponseHeaders();
        if (isRedirectAnswer()) {
            m_refusal = followRedirect(hop, visited);
            if (!m_refusal.empty())
                return Outcome::Body;
            continue;
        }
        return afterHead();
    }
}

// Fast mode: one GET per URL on the slot's kept connection. The GET's head takes the
// decisions the HEAD answer takes at the screen's pace, before any body byte is read; a body
// that is not wanted is dropped (small) or abandoned with its connection (refused or large).
TThreadHTTP::Outcome TThreadHTTP::fetchWithGet()
{
    std::vector<std::string> visited{HTTP->URL()};
    HTTP->OnHead = [this] { return onGetHead(); };
    struct Unhook {
        mv::HttpClient *client;
        ~Unhook() { client->OnHead = nullptr; }
    } unhook{HTTP};
    for (int hop = 0;; ++hop) {
        m_getHead = GetHead::Pending;
        setBodyLimit();
        m_failure = request(false);
        switch (m_getHead) {
        case GetHead::Pending:
            if (m_failure)
                m_failure = mv::Status::fail("Connection closed without an answer");
            return Outcome::Failed;
        case GetHead::Redirect:
            // The redirection's own head is all it needs, whatever became of its body.
            m_failure = {};
            m_refusal = followRedirect(hop, visited);
            if (!m_refusal.empty())
                return Outcome::Body;
            continue;
        case GetHead::Updated:
            m_failure = {};
            markUpdated();
            return Outcome::Updated;
        case GetHead::WriteFailed:
            return writeFailed(m_openError);
        case GetHead::OpenFailed:
            if (!sync([this] { createFailed(m_localFile); }))
                return Outcome::Failed;
            return Outcome::Body;
        case GetHead::Decided:
            return m_failure ? Outcome::Body : Outcome::Failed;
        }
    }
}

// Worker, inside the client's transfer: the GET's head is complete.
mv::HeadVerdict TThreadHTTP::onGetHead()
{
    using mv::HeadVerdict;
    ParseResponseHeaders();
    if (isRedirectAnswer()) {
        m_getHead = GetHead::Redirect;
        return HeadVerdict::Discard;
    }
    m_getHead = GetHead::Decided;
    m_refusal = checkHead();
    if (!m_refusal.empty())
        return HeadVerdict::Abandon;
    if (StatusCode == "304") {
        m_getHead = GetHead::Updated;
        return HeadVerdict::Discard;
    }
    if (StatusCode == "404") {
        noteNotFound();
        return HeadVerdict::Discard;
    }
    const bool partial = StatusCode == "206";
    if (!partial)
        HTTP->Range = 0; // a whole answer to a ranged request replaces the partial file
    const bool success = startsWith(StatusCode, "2");
    if (success)
        m_refusal = checkSize();
    noteHead(partial);
    if (!m_refusal.empty())
        return HeadVerdict::Abandon;
    setBodyLimit();
    if (!success)
        return HeadVerdict::Keep; // counted, not written: the item learns its size
    const mv::Status opened = HTTP->Body.Open(m_localFile, HTTP->Range);
    if (!opened) {
        m_openError = opened.errorNumber();
        m_getHead = mv::isWriteFailure(m_openError) ? GetHead::WriteFailed : GetHead::OpenFailed;
        return HeadVerdict::Abandon;
    }
    return HeadVerdict::Keep;
}

bool TThreadHTTP::isRedirectAnswer() const
{
    return mv::isRedirect(StatusCode) && !Location.empty();
}

// Moves the client to the target of a redirection; the reason when it is refused.
std::string TThreadHTTP::followRedirect(int hop, std::vector<std::string> &visited)
{
    if (hop >= MaxRedirects)
        return "Too many redirections (" + StatusText + ")";
    const bool modern = HTTP->AllowHttps;
    std::string target = modern ? mv::resolveAndNormalizeModern(Location, DirectoryURL(HTTP->URL()))
                                : ResolveAndNormalize(Location, DirectoryURL(HTTP->URL()));
    std::string check = target;
    const bool web = modern ? mv::isWebURL(target) && mv::normalizeModernURL(check)
                            : mv::startsWithNoCase(target, "http://") && NormalizeURL(check);
    if (target.empty() || !web)
        return "Redirection refused: " + mv::shortened(Location);
    for (const std::string &seen : visited)
        if (mv::sameText(seen, target))
            return "Redirection loop: " + mv::shortened(target);
    visited.push_back(target);
    if (!HTTP->SetURL(target))
        return "Redirection refused: " + mv::shortened(target);
    return {};
}

// A head that no sound server sends: a Content-Length that is no number, or two that differ.
std::string TThreadHTTP::checkHead() const
{
    int64_t n = 0;
    if (m_conflictingLength)
        return "Invalid answer from the server (conflicting Content-Length)";
    if (m_lengthHeaders > 0 && !mv::plainNumber(ContentLength, n))
        return "Invalid answer from the server (Content-Length: " + mv::shortened(ContentLength) + ")";
    return {};
}

// The profile's size limits for the item's kind against the announced length.
std::string TThreadHTTP::checkSize() const
{
    int64_t n = 0;
    if (!mv::plainNumber(ContentLength, n))
        return {};
    int64_t total = StatusCode == "206" ? HTTP->Range + n : n;
    // Without a limit of the profile a file may have up to the component's own limit.
    const int64_t limit = m_sizeMax > 0 ? m_sizeMax : m_owner->BodyLimit;
    if (limit > 0 && total > limit)
        return "Refused: " + std::to_string(total) + " bytes, more than the limit of " + std::to_string(limit)
               + " bytes";
    if (m_sizeMin > 0 && total < m_sizeMin)
        return "Refused: " + std::to_string(total) + " bytes, less than the minimum of " + std::to_string(m_sizeMin)
               + " bytes";
    return {};
}

// What the HEAD answer asks for: continue a partial file (206), nothing more (304, 404), or the
// body (any other code).
TThreadHTTP::Outcome TThreadHTTP::afterHead()
{
    m_refusal = checkHead();
    if (!m_refusal.empty())
        return Outcome::Body;
    if (StatusCode == "304") {
        markUpdated();
        return Outcome::Updated;
    }
    if (StatusCode == "404") {
        noteNotFound();
        return Outcome::Body;
    }
    const bool partial = StatusCode == "206";
    if (!partial)
        HTTP->Range = 0;
    // A server that does not take HEAD leaves the decision to the GET's own answer.
    const bool headDecides = StatusCode != "405" && StatusCode != "501";
    const bool success = startsWith(StatusCode, "2");
    if (success)
        m_refusal = checkSize();
    noteHead(partial);
    if (m_shutdown)
        return Outcome::Failed;
    // The temporary file of the body, next to the local file, is made here on the worker.
    if (m_refusal.empty() && (success || !headDecides)) {
        const mv::Status opened = HTTP->Body.Open(m_localFile, HTTP->Range);
        if (!opened && mv::isWriteFailure(opened.errorNumber()))
            return writeFailed(opened.errorNumber());
        if (!opened && !sync([this] { createFailed(m_localFile); }))
            return Outcome::Failed;
    }
    if (!m_refusal.empty() || m_createFailed)
        return Outcome::Body;
    return getBody(headDecides);
}

// A 304 answer: the local file is up to date.
void TThreadHTTP::markUpdated()
{
    sync([this] {
        QItem->DownloadResult() = StatusText;
        ::SetState(QItem, QItemState::Updated);
        RefreshItem();
        ReleaseFields(QItem);
    });
}

void TThreadHTTP::noteNotFound()
{
    syncSoon([this] {
        QItem->DownloadResult() = StatusText;
        RefreshItem();
    });
}

// What the head of an answer tells the item: its size (not for the rest of a partial file),
// the result text and the file's date.
void TThreadHTTP::noteHead(bool partial)
{
    int64_t announced = 0;
    const bool hasLength = mv::plainNumber(ContentLength, announced);
    syncSoon([this, partial, hasLength, announced, result = StatusText, modified = LastModified] {
        TMVQItem *item = QItem;
        if (!partial)
            item->Size = hasLength ? announced : 0;
        item->DownloadResult() = result;
        item->LastModified() = modified;
        // Fast mode: the fetch's last update follows in the same hand-off and stores the item
        // once for both (sync stores it should none follow).
        if (App().FastMode)
            m_storeOwed = true;
        else
            RefreshItem();
    });
}

// The most body bytes the client takes from HTTP->Range on, and what it says of more.
void TThreadHTTP::setBodyLimit()
{
    HTTP->BodyLimit = m_sizeMax > 0 ? std::max<int64_t>(0, m_sizeMax - HTTP->Range) : m_owner->BodyLimit;
    HTTP->BodyLimitText =
        "Refused: the body is larger than " + std::to_string(m_sizeMax > 0 ? m_sizeMax : m_owner->BodyLimit) + " bytes";
}

TThreadHTTP::Outcome TThreadHTTP::getBody(bool headDecides)
{
    setBodyLimit();
    m_failure = request(false);
    if (!m_failure)
        return Outcome::Failed;
    std::array<std::string *, 8> fields{
        &StatusCode, &StatusText, &Location, &Date, &ContentType, &Server, &ContentLength, &LastModified};
    std::array<std::string, 8> head;
    for (size_t i = 0; i < fields.size(); ++i)
        head[i] = *fields[i];
    const bool headSuccess = startsWith(StatusCode, "2");
    ParseResponseHeaders();
    m_refusal = checkHead();
    if (!m_refusal.empty())
        return Outcome::Body;
    // The HEAD answer decides, except where it could not (405, 501) and where a good HEAD is
    // followed by a failing GET: an error page is never saved as the file.
    m_getDecided = !headDecides || (headSuccess && !startsWith(StatusCode, "2"));
    if (!m_getDecided)
        for (size_t i = 0; i < fields.size(); ++i)
            *fields[i] = head[i];
    return Outcome::Body;
}

// After the last request: size, body and item state.
void TThreadHTTP::finishItem()
{
    const int64_t bodySize = HTTP->Body.Size();
    if (m_refusal.empty() && m_sizeMin > 0 && startsWith(StatusCode, "2") && m_lengthHeaders == 0
        && bodySize < m_sizeMin)
        m_refusal = "Refused: " + std::to_string(bodySize) + " bytes, less than the minimum of "
                    + std::to_string(m_sizeMin) + " bytes";
    mv::Status committed;
    if (!m_refusal.empty())
        HTTP->Body.Clear();
    else if (!m_createFailed)
        committed = commitBody();
    if (!committed && mv::isWriteFailure(committed.errorNumber())) {
        writeFailed(committed.errorNumber());
        return;
    }
    // In fast mode this update goes with the fetch's last hand-off.
    syncSoon([this, committed, bodySize] {
        TMVQItem *item = QItem;
        if (m_getDecided) {
            int64_t n = 0;
            item->Size = mv::plainNumber(ContentLength, n) ? n : 0;
            item->DownloadResult() = StatusText;
            item->LastModified() = LastModified;
        }
        if (!m_refusal.empty()) {
            item->DownloadResult() = m_refusal;
            ::SetState(item, QItemState::Error);
        } else if (!m_createFailed) {
            if (item->Size == 0)
                item->Size = bodySize;
            SaveBody(committed);
        }
        RefreshItem();
        ReleaseFields(item);
    });
}

// A request failed: keep what arrived for a later run to continue.
void TThreadHTTP::failurePath()
{
    const std::string reason = m_failure.ok() ? std::string("Operation has been canceled") : m_failure.error();
    if (mv::isWriteFailure(HTTP->WriteError)) {
        writeFailed(HTTP->WriteError);
        return;
    }
    if (HTTP->ProtocolFailure) {
        // A broken or hostile answer: its bytes are not kept, and the item says why.
        sync([&] {
            HTTP->Body.Clear();
            QItem->DownloadResult() = reason;
            ::SetState(QItem, QItemState::Error);
            RefreshItem();
        });
        return;
    }
    const int64_t size = HTTP->Body.Size();
    const mv::Status committed = size > 0 ? commitBody() : mv::Status();
    if (!committed && mv::isWriteFailure(committed.errorNumber())) {
        writeFailed(committed.errorNumber());
        return;
    }
    syncSoon([this, committed, size, reason] {
        TMVQItem *item = QItem;
        if (size > 0) {
            SaveBody(committed);
            if (!m_createFailed) {
                item->DownloadResult() = "Incomplete (" + std::to_string(size) + " bytes)";
                ::SetState(item, QItemState::Downloading);
            }
        } else {
            // Nothing arrived. A partial file of an earlier run stays for a later one to
            // continue; otherwise the result tells what went wrong.
            item->DownloadResult() = startsWith(m_previousResult, "Incomplete") ? m_previousResult : reason;
        }
        RefreshItem();
    });
}

TThreadHTTP::Outcome TThreadHTTP::writeFailed(int err)
{
    // A file cut short is removed: the next run fetches it whole (or continues the partial
    // file an earlier run left, which is kept as it was).
    HTTP->Body.Clear();
    const std::string text = mv::writeFailureText(err, m_localFile, "the file");
    mv::reportWriteFailure(m_task, text);
    m_owner->m_writeFailed = true;
    sync([&] {
        // A partial file to continue keeps its result; any other item tells why it waits.
        QItem->DownloadResult() = startsWith(m_previousResult, "Incomplete") ? m_previousResult : text;
        RefreshItem();
    });
    return Outcome::WriteFailed;
}

void TThreadHTTP::RefreshItem()
{
    m_storeOwed = false;
    UpdateItem(QItem, false);
}

// Worker: a 2xx body is put in place as the item's local file (the temporary file renamed);
// any other answer's body is dropped. The item learns the outcome in SaveBody.
mv::Status TThreadHTTP::commitBody()
{
    if (!startsWith(StatusCode, "2")) {
        HTTP->Body.Clear();
        return {};
    }
    mv::Status saved;
    if (!HTTP->Body.IsOpen() || HTTP->Body.Target() != m_localFile)
        saved = HTTP->Body.Open(m_localFile, 0);
    if (saved)
        saved = HTTP->Body.Commit();
    return saved;
}

// Main thread: a 2xx body has become the item's local file; any other answer makes the item an
// error and writes nothing.
void TThreadHTTP::SaveBody(const mv::Status &committed)
{
    TMVQItem *item = QItem;
    if (!startsWith(StatusCode, "2")) {
        ::SetState(item, QItemState::Error);
        return;
    }
    item->LocalFile() = m_localFile;
    if (!committed) {
        createFailed(m_localFile);
        return;
    }
    ::SetState(item, QItemState::Saved);
}

void TThreadHTTP::createFailed(const std::string &path)
{
    const std::string text = "Error: Failed to create file: " + path;
    qCWarning(lcHttp) << text.c_str();
    UI().MessageDlg(text, TMsgDlgType::mtError, TMsgDlgButtons::OK);
    UI().Beep();
    HTTP->Body.Clear();
    QItem->DownloadResult() = text;
    ::SetState(QItem, QItemState::Error);
    m_createFailed = true;
}

void TThreadHTTP::ParseResponseHeaders()
{
    StatusCode.clear();
    StatusText.clear();
    Location.clear();
    Date.clear();
    ContentType.clear();
    Server.clear();
    ContentLength.clear();
    LastModified.clear();
    m_lengthHeaders = 0;
    m_conflictingLength = false;
    m_hadLastModified = false;
    for (const std::string &line : HTTP->Headers) {
        if (startsWith(line, "HTTP/")) {
            std::vector<std::string> words = mv::blankWords(line);
            StatusCode = words.size() > 1 ? words[1] : std::string();
            size_t blank = line.find(' ');
            StatusText = blank == std::string::npos ? std::string() : line.substr(blank + 1);
            continue;
        }
        // Views into the line: only the fields kept are copied.
        const std::string_view whole(line);
        const std::string_view name = whole.substr(0, whole.find(' '));
        const std::string_view rest = whole.size() > name.size() + 1 ? whole.substr(name.size() + 1) : std::string_view();
        if (name == "Location:") {
            std::vector<std::string> words = mv::blankWords(line);
            Location = words.size() > 1 ? words[1] : std::string();
        } else if (name == "Date:") {
            Date = rest;
        } else if (name == "Content-Type:") {
            ContentType = rest;
        } else if (name == "Content-Length:") {
            if (m_lengthHeaders > 0 && mv::trim(rest) != mv::trim(ContentLength))
                m_conflictingLength = true;
            ContentLength = rest;
            ++m_lengthHeaders;
        } else if (name == "Last-Modified:") {
            LastModified = rest;
            m_hadLastModified = true;
        } else if (name == "Server:") {
            Server = rest;
        }
    }
}
