// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/hmHTTPClient.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/MVWriteFailure.h"
#include "engine/MVRequestExtras.h"
#include "platform/MVText.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv
{

namespace
{

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool validHostName(const std::string &host)
{
    if (host.empty())
        return false;
    if (host.front() == '[')
        return host.back() == ']' && host.find_first_not_of("[]:.0123456789abcdefABCDEF") == std::string::npos;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_')
            return false;
    return true;
}

bool validPort(const std::string &port)
{
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int n = std::stoi(port);
    return n > 0 && n <= 65535;
}

// Blanks and control characters of a request target as %XX, so that no URL can end the
// request line early or add header lines of its own.
std::string encodeControls(const std::string &target)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : target) {
        if (c <= 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// A header value from a setting or a stored text, without line breaks.
std::string oneLine(const std::string &value)
{
    std::string out;
    for (char c : value)
        if (c != '\r' && c != '\n' && c != '\0')
            out += c;
    return out;
}

std::string secondsText(int64_t n)
{
    return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

} // namespace

std::string socketErrorText(int osErrno)
{
    switch (osErrno) {
    case ECONNREFUSED:
        return "[10061] Connection refused";
    case ETIMEDOUT:
        return "[10060] Connection timed out";
    case ECONNRESET:
        return "[10054] Connection reset by peer";
    case ECONNABORTED:
        return "[10053] Software caused connection abort";
    case ENETDOWN:
        return "[10050] Network is down";
    case ENETUNREACH:
        return "[10051] Network is unreachable";
    case EHOSTUNREACH:
        return "[10065] No route to host";
    case EHOSTDOWN:
        return "[10064] Host is down";
    case EADDRNOTAVAIL:
        return "[10049] Cannot assign requested address";
    case EPIPE:
        return "[10058] Cannot send after socket shutdown";
    default:
        return "Error #" + std::to_string(osErrno);
    }
}

// ---------------------------------------------------------------------------------------------
// HttpBody

HttpBody::~HttpBody()
{
    Clear();
}

Status HttpBody::Open(const std::string &target, int64_t position)
{
    Clear();
    namespace fs = std::filesystem;
    // A path without a name ends in "/" (the check a path object would make, without its cost
    // on every fetch).
    if (target.empty() || target.back() == '/')
        return Status::fail("no file name");
    std::error_code ec;
    // The folder is made when the file cannot be created without it: most files of a copy go
    // into a folder that is there already, and a look at it first would cost a call each.
    bool folderMade = false;
    const auto makeFolder = [&]() -> bool {
        folderMade = true;
        fs::create_directories(fs::path(target).parent_path(), ec);
        if (ec && mv::isWriteFailure(ec.value())) {
            m_errno = ec.value(); // no room for the folder: a full disk
            return false;
        }
        return true;
    };
    if (position <= 0) {
        const auto create = [&] { return ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); };
        int fd = create();
        if (fd < 0 && errno == ENOENT) {
            if (!makeFolder())
                return Status::fail(ec.message(), m_errno);
            fd = create();
        }
        if (fd >= 0) {
            m_fd = fd;
            m_target = target;
            m_inPlace = true;
            return {};
        }
    }
    if (!folderMade && position > 0 && !makeFolder())
        return Status::fail(ec.message(), m_errno);
    // The fresh file beside the target is named after it and locked while in use: one that a
    // killed run left behind is taken over (and so goes) by the next fetch of the same file; a
    // fetch of the same file going on at the same time takes a name of its own.
    const fs::path path(target);
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : path.filename().string()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char stem[40];
    std::snprintf(stem, sizeof stem, ".movrel-%016llx.part", static_cast<unsigned long long>(h));
    std::string temp = (path.parent_path() / stem).string();
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0 && (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        temp = (path.parent_path() / ".movrel-XXXXXX").string();
        fd = ::mkstemp(temp.data());
    }
    if (fd < 0) {
        m_errno = errno;
        return Status::fail(std::strerror(m_errno), m_errno);
    }
    ::fchmod(fd, 0644);
    m_fd = fd;
    m_temp = temp;
    m_target = target;
    if (position > 0) {
        int in = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st = {};
        if (in >= 0 && ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= position) {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(in, buffer, sizeof buffer)) > 0) {
                if (::write(m_fd, buffer, size_t(n)) != n) {
                    const int err = n < 0 ? errno : ENOSPC;
                    ::close(in);
                    Clear();
                    m_errno = err;
                    return Status::fail(std::strerror(err), err);
                }
                m_size += n;
            }
            m_position = position;
        }
        if (in >= 0)
            ::close(in);
    }
    return {};
}

bool HttpBody::Write(const char *data, size_t size)
{
    m_received += int64_t(size);
    if (m_fd < 0) {
        m_size += int64_t(size);
        return true;
    }
    while (size > 0) {
        ssize_t n = ::pwrite(m_fd, data, size, off_t(m_position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
        m_position += n;
    }
    m_size = std::max(m_size, m_position);
    return true;
}

bool HttpBody::Restart()
{
    m_position = 0;
    m_size = 0;
    m_received = 0;
    return m_fd < 0 || ::ftruncate(m_fd, 0) == 0;
}

int64_t HttpBody::Size() const
{
    return m_size;
}

Status HttpBody::Commit()
{
    if (m_fd < 0)
        return Status::fail("no body");
    const bool closed = ::close(m_fd) == 0;
    const int closeErr = closed ? 0 : errno;
    m_fd = -1;
    if (m_inPlace) {
        m_inPlace = false;
        if (!closed) {
            ::unlink(m_target.c_str());
            m_errno = closeErr;
            return Status::fail(std::strerror(closeErr), closeErr);
        }
        return {};
    }
    std::error_code ec;
    if (!closed)
        ec = std::error_code(closeErr, std::generic_category());
    else
        std::filesystem::rename(m_temp, m_target, ec);
    if (ec) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
        m_errno = ec.value();
        return Status::fail(ec.message(), ec.value());
    }
    m_temp.clear();
    return {};
}

void HttpBody::Clear()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    if (m_inPlace && m_fd >= 0)
        ::unlink(m_target.c_str());
    m_fd = -1;
    m_inPlace = false;
    m_temp.clear();
    m_target.clear();
    m_position = m_size = m_received = 0;
    m_errno = 0;
}

// ---------------------------------------------------------------------------------------------
// HttpClient: libcurl's callbacks

struct HttpClientCallbacks {
    static void install(CURL *c, HttpClient *client)
    {
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, client);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &write);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, client);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, client);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, client);
        curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &connected);
        curl_easy_setopt(c, CURLOPT_PREREQDATA, client);
    }

    static size_t header(char *buffer, size_t size, size_t count, void *data)
    {
        auto *c = static_cast<HttpClient *>(data);
        size_t length = size * count;
        std::string line(buffer, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (c->m_headDone) { // a further head after an interim (1xx) answer
            c->Headers.clear();
            c->m_headDone = false;
        }
        if (line.empty()) {
            c->m_headDone = true;
            if (c->OnProgress)
                c->OnProgress(0, 0);
            return c->headComplete(length);
        }
        if (line.size() > HttpClient::MaxHeaderLine) {
            c->m_failure = "Response header line too long";
            c->m_failureIsProtocol = true;
            return 0;
        }
        if (c->Headers.size() >= HttpClient::MaxHeaderLines) {
            c->m_failure = "Too many response header lines";
            c->m_failureIsProtocol = true;
            return 0;
        }
        c->Headers.push_back(std::move(line));
        return length;
    }

    static size_t write(char *buffer, size_t size, size_t count, void *data)
    {
        auto *c = static_cast<HttpClient *>(data);
        size_t length = size * count;
        if (c->m_cancel)
            return 0;
        if (c->m_verdict == HeadVerdict::Discard) {
            c->m_discarded += int64_t(length);
            if (c->m_discarded > HttpClient::MaxDiscardedBody) {
                c->m_verdict = HeadVerdict::Abandon; // not worth the connection
                return 0;
            }
            return length;
        }
        if (c->m_bodyBytes == 0 && c->Range > 0 && !c->startRangedBody())
            return 0;
        if (c->m_bodyBytes == 0)
            c->m_bodyStarted = std::chrono::steady_clock::now();
        if (c->m_bodyBytes + int64_t(length) > c->BodyLimit) {
            c->m_failure = c->BodyLimitText.empty() ? "Body larger than " + std::to_string(c->BodyLimit) + " bytes"
                                                    : c->BodyLimitText;
            c->m_failureIsProtocol = true;
            return 0;
        }
        if (!c->Body.Write(buffer, length)) {
            c->WriteError = c->Body.Error();
            c->m_failure = "Error: Failed to write file: " + c->Body.Target();
            c->m_failureIsProtocol = false;
            return 0;
        }
        c->m_bodyBytes += int64_t(length);
        curl_off_t total = -1;
        curl_easy_getinfo(static_cast<CURL *>(c->m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        int percent = total > 0 ? int(std::lround(double(c->m_bodyBytes) * 100.0 / double(total))) : -1;
        if (c->OnProgress)
            c->OnProgress(percent, c->m_bodyBytes);
        if (c->MaximumRate > 0 && !c->keepToRate())
            return 0;
        return length;
    }

    static int progress(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *c = static_cast<HttpClient *>(data);
        if (c->m_cancel)
            return 1;
        if (c->m_overallSeconds > 0 && std::chrono::steady_clock::now() >= c->m_deadline) {
            c->m_failure = c->overallTimeOutText();
            c->m_failureIsProtocol = true; // a body that never ends in time is not kept
            return 1;
        }
        return 0;
    }

    static curl_socket_t openSocket(void *data, curlsocktype, struct curl_sockaddr *address)
    {
        auto *c = static_cast<HttpClient *>(data);
        if (c->m_cancel)
            return CURL_SOCKET_BAD;
        if (c->OnHostFound)
            c->OnHostFound();
        if (c->OnOpen)
            c->OnOpen();
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static int connected(void *data, char *, char *, int, int)
    {
        auto *c = static_cast<HttpClient *>(data);
        if (c->OnConnected)
            c->OnConnected();
        return CURL_PREREQFUNC_OK;
    }
};

// ---------------------------------------------------------------------------------------------
// HttpClient

HttpClient::HttpClient()
{
    initCurlOnce();
    m_curl = curl_easy_init();
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
    curl_url_cleanup(static_cast<CURLU *>(m_serverUrl));
}

Status HttpClient::SetURL(const std::string &url)
{
    const bool https = AllowHttps && startsWithNoCase(url, "https://");
    if (!https && !startsWithNoCase(url, "http://"))
        return Status::fail("Invalid URL");
    m_url = url;
    m_https = https;
    std::string rest = url.substr(https ? 8 : 7);
    size_t end = 0; // the host's end: the first "/", "?" or "#"
    while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#')
        ++end;
    if (end == rest.size())
        end = std::string::npos;
    m_hostPort = rest.substr(0, end);
    std::string tail = end == std::string::npos ? "" : rest.substr(end);
    tail = tail.substr(0, tail.find('#'));
    m_target = encodeControls(tail.empty() || tail[0] != '/' ? "/" + tail : tail);
    size_t colon = m_hostPort.rfind(':');
    if (colon != std::string::npos && m_hostPort.find(']', colon) == std::string::npos) {
        m_host = m_hostPort.substr(0, colon);
        m_port = m_hostPort.substr(colon + 1);
    } else {
        m_host = m_hostPort;
        m_port.clear();
    }
    return {};
}

Status HttpClient::SetProxy(const std::string &proxy)
{
    if (!proxy.empty() && proxy.find(':') == std::string::npos)
        return Status::fail("Proxy port is required");
    m_proxy = proxy;
    return {};
}

std::string HttpClient::RequestTarget() const
{
    // An HTTPS request goes through a proxy's tunnel and names only its path.
    if (m_proxy.empty() || m_https)
        return m_target;
    return "http://" + m_hostPort + m_target;
}

std::string HttpClient::HostHeader() const
{
    return m_hostPort;
}

std::vector<std::string> HttpClient::RequestHeaders(const std::string &user, const std::string &password) const
{
    std::vector<std::string> lines;
    lines.push_back("Host: " + HostHeader());
    if (!user.empty() && !password.empty())
        lines.push_back("Authorization: Basic " + base64Encode(user + ":" + password));
    // Proxy credentials go to a proxy only, never to a site (through an HTTPS tunnel they go
    // with the tunnel's own request, not as a header of the request inside it).
    if (!m_proxy.empty() && !ProxyUserName.empty() && !m_https)
        lines.push_back("Proxy-Authorization: Basic " + base64Encode(ProxyUserName + ":" + ProxyPassword));
    lines.push_back("Accept: */*");
    if (!UserAgent.empty())
        lines.push_back("User-Agent: " + oneLine(UserAgent));
    if (Range > 0)
        lines.push_back("Range:Bytes=" + std::to_string(Range) + "-");
    if (!IfModifiedSince.empty())
        lines.push_back("If-Modified-Since: " + oneLine(IfModifiedSince));
    lines.push_back(KeepAlive ? "Connection: keep-alive" : "Connection: close");
    return lines;
}

// The first bytes of a body asked for from Range on: a whole answer replaces the partial
// file; a range answer must continue it where it was asked to.
bool HttpClient::startRangedBody()
{
    const std::string status = Headers.empty() ? std::string() : Headers.front();
    size_t blank = status.find(' ');
    if (blank == std::string::npos || status.compare(blank + 1, 3, "206") != 0)
        return Body.Restart();
    for (const std::string &line : Headers) {
        if (!startsWithNoCase(line, "Content-Range:"))
            continue;
        std::string value = trim(line.substr(14));
        if (startsWithNoCase(value, "bytes"))
            value = trim(value.substr(5));
        int64_t from = -1;
        if (!tryParseInt64(value.substr(0, value.find('-')), from) || from != Range) {
            m_failure = "Invalid answer from the server (Content-Range does not continue the file)";
            m_failureIsProtocol = true;
            return false;
        }
    }
    return true;
}

Status HttpClient::Head(const std::string &user, const std::string &password)
{
    return perform(true, user, password);
}

Status HttpClient::Get(const std::string &user, const std::string &password)
{
    return perform(false, user, password);
}

Status HttpClient::fail(const std::string &message)
{
    if (OnError)
        OnError(message);
    return Status::fail(message);
}

Status HttpClient::checkRequest() const
{
    if (m_cancel)
        return Status::fail("Operation has been canceled");
    if (m_url.empty())
        return Status::fail("Invalid URL");
    if (m_host.empty())
        return Status::fail("Server property is required");
    if (!m_port.empty() && !validPort(m_port))
        return Status::fail("Invalid URL");
    if (!validHostName(m_host))
        return Status::fail("Error resolving remote host");
    return {};
}

// The final head of an answer is complete (an interim 1xx head is not): OnHead decides what
// becomes of the body before its first byte is read.
size_t HttpClient::headComplete(size_t length)
{
    const std::string &status = Headers.empty() ? std::string() : Headers.front();
    const size_t blank = status.find(' ');
    if (blank != std::string::npos && status.compare(blank + 1, 1, "1") == 0)
        return length;
    if (m_isHead || !OnHead)
        return length;
    m_verdict = OnHead();
    return m_verdict == HeadVerdict::Abandon ? 0 : length;
}

// Paced requests: HTTP/1.0, one connection each, closed after the answer.
void HttpClient::setPacedOptions(void *curl, bool head) const
{
    CURL *c = static_cast<CURL *>(curl);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    if (head)
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    else
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
}

namespace
{

// The host addresses are looked up once for every client of the process (libcurl keeps them
// for DNS_CACHE_TIMEOUT). Fetch workers use the share at the same time: each kind of data has
// its own lock.
class DnsShare
{
public:
    static CURLSH *handle()
    {
        // Never freed: an easy handle may be cleaned up after the statics at the end of the program.
        static DnsShare *share = new DnsShare;
        return share->m_share;
    }

private:
    DnsShare()
    {
        m_share = curl_share_init();
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &DnsShare::lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &DnsShare::unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    std::mutex &mutexFor(curl_lock_data data)
    {
        const size_t i = size_t(data) < m_mutexes.size() ? size_t(data) : 0;
        return m_mutexes[i];
    }
    static void lock(CURL *, curl_lock_data data, curl_lock_access, void *self)
    {
        static_cast<DnsShare *>(self)->mutexFor(data).lock();
    }
    static void unlock(CURL *, curl_lock_data data, void *self)
    {
        static_cast<DnsShare *>(self)->mutexFor(data).unlock();
    }

    CURLSH *m_share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_mutexes;
};

} // namespace

// Kept requests: HTTP/1.1 GETs on the handle's kept connection, addresses from the shared cache.
void HttpClient::setKeptOptions(void *curl, bool freshConnection) const
{
    CURL *c = static_cast<CURL *>(curl);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_SHARE, DnsShare::handle());
    curl_easy_setopt(c, CURLOPT_DNS_CACHE_TIMEOUT, 600L);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
}

Status HttpClient::perform(bool head, const std::string &user, const std::string &password)
{
    if (Status ready = checkRequest(); !ready) {
        Headers.clear();
        m_failure.clear();
        ProtocolFailure = false;
        WriteError = 0;
        m_verdict = HeadVerdict::Keep;
        return fail(ready.error());
    }
    const bool kept = KeepAlive && !head;
    int rc = performOnce(head, false, user, password);
    // A kept connection the server has closed meanwhile fails before the first answer byte:
    // that request is sent once more, on a new connection.
    if (kept && !m_cancel && Headers.empty() && m_bodyBytes == 0 && m_failure.empty()
        && (rc == CURLE_GOT_NOTHING || rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR)) {
        long opened = 1;
        curl_easy_getinfo(static_cast<CURL *>(m_curl), CURLINFO_NUM_CONNECTS, &opened);
        if (opened == 0)
            rc = performOnce(head, true, user, password);
    }
    if (rc != CURLE_OK && !(m_verdict == HeadVerdict::Abandon && !m_cancel && m_failure.empty())) {
        bool protocol = false;
        std::string text = errorText(rc, protocol);
        ProtocolFailure = protocol;
        return fail(text);
    }
    if (OnClosed)
        OnClosed();
    return {};
}

int HttpClient::performOnce(bool head, bool freshConnection, const std::string &user, const std::string &password)
{
    Headers.clear();
    m_headDone = false;
    m_failure.clear();
    m_failureIsProtocol = false;
    m_bodyBytes = 0;
    m_discarded = 0;
    m_verdict = HeadVerdict::Keep;
    m_isHead = head;
    m_errorBuffer[0] = 0;
    ProtocolFailure = false;
    WriteError = 0;
    AnswerMicros = 0;

    const bool kept = KeepAlive && !head;
    CURL *c = static_cast<CURL *>(m_curl);
    SetUp wanted{kept, m_https, m_proxy, CAFile, ProxyUserName, ProxyPassword};
    if (!kept || !(wanted == m_setUp)) {
        curl_easy_reset(c);
        m_setUp = std::move(wanted);
    }
    std::string connectUrl =
        (m_https ? "https://" : "http://") + m_host + (m_port.empty() ? "" : ":" + m_port) + "/";
    std::string target = RequestTarget();
    if (connectUrl != m_serverUrlText || !m_serverUrl) {
        if (!m_serverUrl)
            m_serverUrl = curl_url();
        m_serverUrlText.clear();
        if (m_serverUrl && curl_url_set(static_cast<CURLU *>(m_serverUrl), CURLUPART_URL, connectUrl.c_str(), 0) == CURLUE_OK)
            m_serverUrlText = connectUrl;
    }
    // An address the URL parser refuses goes as text, for the transfer to report why.
    curl_easy_setopt(c, CURLOPT_CURLU, m_serverUrlText.empty() ? nullptr : m_serverUrl);
    curl_easy_setopt(c, CURLOPT_URL, connectUrl.c_str());
    curl_easy_setopt(c, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, m_https ? "https" : "http");
    std::string proxyCredentials;
    if (m_https)
        setTlsOptions(c, proxyCredentials);
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (kept)
        setKeptOptions(c, freshConnection);
    else
        setPacedOptions(c, head);
    std::string proxyUrl = m_proxy.empty() ? "" : "http://" + m_proxy;
    curl_easy_setopt(c, CURLOPT_PROXY, proxyUrl.c_str()); // "" also ignores proxy variables
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    long timeout = std::max(1, TimeOut);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    // No progress, or a body that comes slower than MinimumRate, for a whole TimeOut fails.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, long(std::max<int64_t>(1, MinimumRate)));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);

    curl_slist *list = nullptr;
    for (const std::string &line : requestExtras::withExtraLines(RequestHeaders(user, password), ExtraHeaders))
        list = curl_slist_append(list, line.c_str());
    if (!m_proxy.empty())
        list = curl_slist_append(list, "Proxy-Connection:");
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

    HttpClientCallbacks::install(c, this);

    CURLcode rc = curl_easy_perform(c);
    curl_off_t sent = 0;
    curl_off_t answered = 0;
    curl_off_t ended = 0;
    if (curl_easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK
        && curl_easy_getinfo(c, CURLINFO_STARTTRANSFER_TIME_T, &answered) == CURLE_OK && answered > 0
        && curl_easy_getinfo(c, CURLINFO_TOTAL_TIME_T, &ended) == CURLE_OK && ended > sent)
        AnswerMicros = int64_t(ended - sent);
    curl_slist_free_all(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    return int(rc);
}

// Verification is never turned off: a private CA is given as a file, never by skipping the
// check. Through a proxy the request travels in a CONNECT tunnel; the site's headers stay
// inside it and the proxy credentials go with the CONNECT only.
void HttpClient::setTlsOptions(void *curl, std::string &proxyCredentials) const
{
    CURL *c = static_cast<CURL *>(curl);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CAFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, CAFile.c_str());
    if (!m_proxy.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
        curl_easy_setopt(c, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
        if (!ProxyUserName.empty()) {
            proxyCredentials = ProxyUserName + ":" + ProxyPassword;
            curl_easy_setopt(c, CURLOPT_PROXYUSERPWD, proxyCredentials.c_str());
        }
    }
}

// The result texts of a failed TLS check; the other TLS failures keep libcurl's words.
std::string HttpClient::tlsErrorText(int code, const std::string &detail) const
{
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
        if (containsNoCase(detail, "subject name") || containsNoCase(detail, "host name")
            || containsNoCase(detail, "hostname"))
            return "host name does not match the certificate of " + m_host + " (" + detail + ")";
        return "certificate not trusted: " + detail;
    }
    if (code == CURLE_SSL_CACERT_BADFILE)
        return "certificate not trusted: the CA file cannot be read (" + (CAFile.empty() ? detail : CAFile) + ")";
    if (code == CURLE_SSL_CONNECT_ERROR) {
        if (containsNoCase(detail, "certificate verify failed") || containsNoCase(detail, "unknown ca"))
            return "certificate not trusted: " + detail;
        return "TLS handshake failed: " + detail;
    }
    return {};
}

void HttpClient::SetDeadline(int64_t seconds)
{
    m_overallSeconds = std::max<int64_t>(0, seconds);
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_overallSeconds);
}

// A body ahead of MaximumRate waits here, on the fetch's own thread, until it is back at the rate
// (libcurl's own cap lets a body that fits in the socket buffers through at once). A cancel or
// the fetch's deadline ends the wait.
bool HttpClient::keepToRate()
{
    using namespace std::chrono;
    const auto due = m_bodyStarted + microseconds(m_bodyBytes * 1000000 / MaximumRate);
    while (steady_clock::now() < due) {
        if (m_cancel)
            return false;
        if (m_overallSeconds > 0 && steady_clock::now() >= m_deadline) {
            m_failure = overallTimeOutText();
            m_failureIsProtocol = true;
            return false;
        }
        std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(50), due - steady_clock::now()));
    }
    return true;
}

std::string HttpClient::overallTimeOutText() const
{
    return "Operation timed out (the fetch took longer than " + secondsText(m_overallSeconds) + ")";
}

std::string HttpClient::errorText(int code, bool &protocol) const
{
    protocol = false;
    if (m_cancel)
        return "Operation has been canceled";
    if (!m_failure.empty()) {
        protocol = m_failureIsProtocol;
        return m_failure;
    }
    CURL *c = static_cast<CURL *>(m_curl);
    long osErrno = 0;
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
    std::string detail = m_errorBuffer[0] ? std::string(m_errorBuffer) : curl_easy_strerror(CURLcode(code));
    if (m_https)
        if (std::string tls = tlsErrorText(code, detail); !tls.empty())
            return tls;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        // Nothing at all for a whole TimeOut is the classic time-out; a body that trickles is
        // told apart, so that the item says why it ended.
        if (m_bodyBytes > 0) {
            protocol = true; // what trickled in is not kept
            return "Operation timed out (less than " + std::to_string(std::max<int64_t>(1, MinimumRate))
                   + " bytes a second for " + secondsText(std::max(1, TimeOut)) + ")";
        }
        return "Operation timed out";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "Error resolving remote host";
    case CURLE_URL_MALFORMAT:
        return "Invalid URL";
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (osErrno != 0)
            return socketErrorText(int(osErrno));
        protocol = true;
        return "Invalid answer from the server (" + detail + ")";
    case CURLE_PARTIAL_FILE:
        return "Connection closed before the end of the body";
    case CURLE_GOT_NOTHING:
        return "Connection closed without an answer";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RANGE_ERROR:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_OUT_OF_MEMORY:
        protocol = true;
        return "Invalid answer from the server (" + detail + ")";
    default:
        return "Error #" + std::to_string(code) + " (" + detail + ")";
    }
}

} // namespace mv
