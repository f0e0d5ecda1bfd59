// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/MVResult.h"

namespace mv
{

// The body of one response, kept in a temporary file next to the file it will become, so
// that large bodies never sit in memory. A body that is not opened (an answer whose body is
// thrown away) only counts its bytes.
class HttpBody
{
public:
    HttpBody() = default;
    HttpBody(const HttpBody &) = delete;
    HttpBody &operator=(const HttpBody &) = delete;
    ~HttpBody(); // removes a temporary file that was not committed

    // Starts a body that becomes `target`. With position > 0 and `target` holding at least
    // that many bytes, the temporary file starts as a copy of target and the received bytes
    // overwrite and extend it from `position` on (a resumed transfer). Creates target's folder.
    // A target that does not exist yet is written in place: there is nothing to keep safe from
    // a body cut short, and Clear removes it again.
    Status Open(const std::string &target, int64_t position);
    bool IsOpen() const { return m_fd >= 0; }
    // Writes at the current position (or only counts, when not open); false on a write error,
    // whose error number Error() then gives.
    bool Write(const char *data, size_t size);
    int Error() const { return m_errno; }
    // Forgets what the body holds and starts again at offset 0 (a whole answer to a ranged request).
    bool Restart();
    // Bytes the body holds: the file's size when open, else the bytes counted.
    int64_t Size() const;
    // Bytes written since Open or Restart.
    int64_t Received() const { return m_received; }
    const std::string &Target() const { return m_target; }
    // Renames the temporary file to the target, replacing a file that exists.
    Status Commit();
    // Removes the temporary file (or the target written in place) and forgets everything.
    void Clear();

private:
    std::string m_target;
    std::string m_temp;
    bool m_inPlace = false; // the body is written to the new target itself
    int m_fd = -1;
    int64_t m_position = 0;
    int64_t m_size = 0;
    int64_t m_received = 0;
    int m_errno = 0; // of the last failed write
};

// What a GET does with the body of an answer whose head has just arrived.
enum class HeadVerdict : uint8_t {
    Keep,    // the body goes to Body (written when Body is open, else only counted)
    Discard, // read and dropped, nothing counted: the connection stays usable
    Abandon, // not read at all: the transfer ends here and its connection is closed
};

// The HTTP client a fetch component owns: one libcurl easy handle reused from request to
// request, sending exactly the request lines the fetch needs and delivering the raw response
// head. By default every request is HTTP/1.0 on a connection of its own; with KeepAlive the
// requests are HTTP/1.1 and the handle keeps its connection from request to request.
// Head and Get block; Cancel may be called from any thread.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Absolute URL of the request: "http://" (any letter case), host[:port], then the target;
    // also "https://" when AllowHttps is set. Anything else fails with "Invalid URL".
    Status SetURL(const std::string &url);
    const std::string &URL() const { return m_url; }
    // "host:port" of a proxy, or empty for a direct connection; no ":" fails with "Proxy port is required".
    Status SetProxy(const std::string &proxy);
    const std::string &Proxy() const { return m_proxy; }

    std::string ProxyUserName, ProxyPassword;
    // HTTPS ("Modern Web" tasks): certificate and host name are always verified, against the
    // system's CA store, or against CAFile when it is set.
    bool AllowHttps = false;
    std::string CAFile;
    bool IsHttps() const { return m_https; }
    std::string UserAgent;       // empty: no header
    std::string IfModifiedSince; // empty: no header
    int64_t Range = 0;           // > 0: ask for the body from this offset on
    int TimeOut = 60;            // seconds without progress for each wait
    // HTTP/1.1 with "Connection: keep-alive": the connection (and the host's address) is kept
    // for the next request. A reused connection that fails before the first answer byte is
    // tried again once on a new one.
    bool KeepAlive = false;
    // Called on a GET once the final head is complete, before any body byte: Headers holds it.
    // Without it every body is kept.
    std::function<HeadVerdict()> OnHead;
    // Largest body that Discard still reads to keep the connection; a larger one is abandoned.
    static constexpr int64_t MaxDiscardedBody = 64 * 1024;
    // Largest body accepted; a larger one ends the request with BodyLimitText.
    int64_t BodyLimit = int64_t(2) * 1024 * 1024 * 1024;
    std::string BodyLimitText;
    // Header lines the run adds to this request (its own headers, cookies); see MVRequestExtras.
    std::vector<std::string> ExtraHeaders;

    // The last response head: the status line, then each header line, without CR LF.
    std::vector<std::string> Headers;
    HttpBody Body;
    // The worker-finished flag of the fetch component: 0 running, 1 finished.
    std::atomic<int> Tag{0};
    // The last failed request broke the protocol (a hostile or broken answer, or a refused
    // body) rather than the transport (time-outs, refused or reset connections, Cancel).
    bool ProtocolFailure = false;
    // The error number of a write to Body that failed in the last request, 0 when none did.
    int WriteError = 0;
    // How long the answer to the last request took, from the request's end to the answer's
    // end (its body taken as far as it was wanted), in microseconds; 0 when no answer came.
    int64_t AnswerMicros = 0;
    // Least average rate of a body, in bytes a second over each TimeOut; 0 takes none.
    int64_t MinimumRate = 1024;
    // Most bytes a second a body may arrive at; 0 sets no cap.
    int64_t MaximumRate = 0;
    // The bound on the whole time of a fetch: a request still running `seconds` from now fails
    // with a time-out; 0 sets no bound.
    void SetDeadline(int64_t seconds);

    // Send a request and read the head into Headers; Get also reads the body into Body.
    // Credentials are sent when both are given.
    Status Head(const std::string &user, const std::string &password);
    Status Get(const std::string &user, const std::string &password);
    void Cancel() { m_cancel = true; }
    void ClearCancel() { m_cancel = false; }
    bool Canceled() const { return m_cancel.load(); }

    // The request as it will be sent, for the current settings (method "HEAD" or "GET").
    std::string RequestTarget() const;
    std::string HostHeader() const;
    std::vector<std::string> RequestHeaders(const std::string &user, const std::string &password) const;

    // Events, called on the thread that runs Head or Get.
    std::function<void()> OnHostFound, OnOpen, OnConnected, OnClosed;
    std::function<void(int percent, int64_t bytes)> OnProgress;
    std::function<void(const std::string &message)> OnError;

    // Limits on a response head (hostile servers): one line, and the number of lines.
    static constexpr size_t MaxHeaderLine = 16 * 1024;
    static constexpr size_t MaxHeaderLines = 500;

private:
    friend struct HttpClientCallbacks;
    Status perform(bool head, const std::string &user, const std::string &password);
    int performOnce(bool head, bool freshConnection, const std::string &user, const std::string &password);
    void setPacedOptions(void *curl, bool head) const;
    void setKeptOptions(void *curl, bool freshConnection) const;
    size_t headComplete(size_t length);
    bool startRangedBody();
    Status checkRequest() const;
    Status fail(const std::string &message);
    std::string errorText(int code, bool &protocol) const;
    std::string tlsErrorText(int code, const std::string &detail) const;
    void setTlsOptions(void *curl, std::string &proxyCredentials) const;
    std::string overallTimeOutText() const;
    bool keepToRate(); // false: canceled or past the deadline while waiting

    void *m_curl = nullptr;
    // The server's address parsed once for libcurl (a CURLU), and the text it was parsed from:
    // set as a string, libcurl parses the address again for every request.
    void *m_serverUrl = nullptr;
    std::string m_serverUrlText;
    std::string m_url, m_hostPort, m_host, m_port, m_target;
    std::string m_proxy;
    bool m_https = false;
    std::atomic<bool> m_cancel{false};
    std::chrono::steady_clock::time_point m_deadline{};
    int64_t m_overallSeconds = 0; // the bound m_deadline stands for, for its message
    bool m_headDone = false; // the empty line of the head arrived
    bool m_isHead = false;
    HeadVerdict m_verdict = HeadVerdict::Keep; // of the current answer
    int64_t m_discarded = 0;                   // body bytes read and dropped
    std::string m_failure; // why a callback ended the transfer
    bool m_failureIsProtocol = false;
    int64_t m_bodyBytes = 0; // body bytes of this response
    std::chrono::steady_clock::time_point m_bodyStarted; // its first byte, for MaximumRate
    char m_errorBuffer[256] = {};
    // What the handle's options were last set for. libcurl keeps every option from one
    // transfer to the next: a kept request made like the last one sets its options over them,
    // any other starts from a reset handle (a reset costs a fast copy about 1 % of its time).
    struct SetUp {
        bool kept = false;
        bool https = false;
        std::string proxy, caFile, proxyUser, proxyPassword;
        bool operator==(const SetUp &) const = default;
    };
    SetUp m_setUp;
};

// The text for an operating system socket error number: "[10061] Connection refused".
std::string socketErrorText(int osErrno);

} // namespace mv
