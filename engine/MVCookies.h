// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MVResult.h"

namespace mv
{

// One cookie as a browser keeps it. `domain` is in lower case without a leading dot;
// `hostOnly` cookies go to exactly that host, the others also to its subdomains. `expires` is
// seconds since the epoch, 0 for a session cookie.
struct Cookie {
    std::string domain;
    bool hostOnly = true;
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    int64_t expires = 0;
    std::string name, value;
};

// The cookies of one run: read from and written to a Netscape cookies.txt file, sent to the
// hosts and paths they name, and changed by the Set-Cookie lines of the answers. Not
// thread-safe on its own; the run's request extras guard it.
class CookieJar
{
public:
    // Reads a cookies.txt file: tab-separated domain, include-subdomains flag (TRUE/FALSE),
    // path, secure flag, expiry (seconds since the epoch, 0: session), name, value. Lines that
    // begin with "#HttpOnly_" are cookies marked HttpOnly; other lines beginning with "#" and
    // blank lines are comments. Expired cookies are dropped; a malformed line is skipped and
    // counted in `skipped`.
    static Result<CookieJar> loadFile(const std::string &path, int64_t now, int *skipped = nullptr);
    void loadText(const std::string &text, int64_t now, int *skipped = nullptr);
    // The file form of every cookie that has not expired by `now`, session cookies included
    // (expiry 0), so that a later run can continue the same session.
    std::string fileText(int64_t now) const;
    Status saveFile(const std::string &path, int64_t now) const;

    // The value of a "Cookie:" header for a request to `url`, without the name; empty when no
    // cookie matches. Host and path match as in browsers; secure cookies only over HTTPS;
    // longer paths first.
    std::string headerFor(const std::string &url, int64_t now) const;
    // One "Set-Cookie:" value of an answer to `url`. False when it was refused (a domain that
    // does not cover the host, a malformed line); an expiry in the past removes the cookie.
    bool setFromHeader(const std::string &url, const std::string &setCookie, int64_t now);

    void add(const Cookie &cookie); // replaces the cookie of the same domain, path and name
    const std::vector<Cookie> &cookies() const { return m_cookies; }
    bool empty() const { return m_cookies.empty(); }

private:
    std::vector<Cookie> m_cookies;
};

// The parts of a URL that cookies and robots.txt look at: whether it is HTTPS, the host in lower
// case, the port ("" when the URL names none) and the path with its query ("/" when empty).
struct UrlParts {
    bool https = false;
    std::string host, port, pathAndQuery;
    std::string path() const { return pathAndQuery.substr(0, pathAndQuery.find('?')); }
    // "http://host:port" with the scheme's port written out: the origin a header belongs to.
    std::string origin() const;
    // "http://host[:port]" as the URL names them: where the site's own files begin.
    std::string siteRoot() const;
};
bool splitUrl(const std::string &url, UrlParts &out);

// The time of an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT" and the older forms the cookie
// rules allow), seconds since the epoch; -1 when unreadable.
int64_t parseCookieDate(const std::string &text);

} // namespace mv
