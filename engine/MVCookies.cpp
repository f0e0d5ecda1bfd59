// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVCookies.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/MVText.h"

#include <fcntl.h>
#include <unistd.h>

namespace mv
{

namespace
{

// Keeps empty pieces and returns at least one element, so "a;;b" gives "a", "", "b" and an empty
// text gives one empty piece. loadText needs the empty pieces to hold its columns in place, and
// setFromHeader relies on the guaranteed first piece.
std::vector<std::string> splitOn(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Goes by characters only: a leading bracket marks an IPv6 literal, and a host of nothing but
// digits and dots counts as IPv4. An empty host is no address.
bool isIpAddress(const std::string &host)
{
    return !host.empty() && (host.front() == '[' || host.find_first_not_of("0123456789.") == std::string::npos);
}

// The host is the domain, or (for a domain cookie) one of its subdomains; never a partial label
// ("badexample.com" is not in "example.com"), and an address never has subdomains.
bool domainMatches(const std::string &host, const std::string &domain, bool hostOnly)
{
    if (host == domain)
        return true;
    if (hostOnly || isIpAddress(host) || host.size() <= domain.size())
        return false;
    return host.compare(host.size() - domain.size(), domain.size(), domain) == 0
           && host[host.size() - domain.size() - 1] == '.';
}

// "/docs" covers "/docs", "/docs/" and "/docs/a", not "/docsx".
bool pathMatches(const std::string &requestPath, const std::string &cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    // Here the request path is strictly longer than the cookie path, since it begins with it and
    // is not equal to it, so the index is in range. The next character must be a slash unless the
    // cookie path already ends in one.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The folder of a request path, the path a cookie gets when its answer names none.
std::string defaultPath(const std::string &requestPath)
{
    // "/docs/a.html" gives "/docs" and "/a" gives "/"; the trailing slash is dropped except for
    // the root.
    if (requestPath.empty() || requestPath[0] != '/')
        return "/";
    const size_t last = requestPath.rfind('/');
    return last == 0 ? std::string("/") : requestPath.substr(0, last);
}

// The return value tells whether the word was a flag at all, and `out` carries its value. It stays
// untouched for any other word, which loadText then counts as a malformed line.
bool flagValue(const std::string &text, bool &out)
{
    if (mv::sameText(text, "TRUE"))
        return out = true, true;
    if (mv::sameText(text, "FALSE"))
        return out = false, true;
    return false;
}

} // namespace

std::string UrlParts::origin() const
{
    return std::string(https ? "https://" : "http://") + host + ":" + (port.empty() ? (https ? "443" : "80") : port);
}

std::string UrlParts::siteRoot() const
{
    return std::string(https ? "https://" : "http://") + host + (port.empty() ? "" : ":" + port);
}

bool splitUrl(const std::string &url, UrlParts &out)
{
    const bool https = mv::startsWithNoCase(url, "https://");
    if (!https && !mv::startsWithNoCase(url, "http://"))
        return false;
    const std::string rest = url.substr(https ? 8 : 7);
    const size_t end = rest.find_first_of("/?#");
    std::string hostPort = rest.substr(0, end);
    // The last "@" is taken, so an "@" inside the password does not end up in the host.
    if (const size_t at = hostPort.rfind('@'); at != std::string::npos)
        hostPort.erase(0, at + 1); // user:password@ is not part of the host
    std::string tail = end == std::string::npos ? std::string() : rest.substr(end);
    tail = tail.substr(0, tail.find('#'));
    out.https = https;
    out.pathAndQuery = tail.empty() || tail[0] != '/' ? "/" + tail : tail;
    const size_t colon = hostPort.rfind(':');
    // A colon followed by a closing bracket lies inside an IPv6 literal and starts no port:
    // "[::1]" has none, while "[::1]:80" splits into "[::1]" and "80".
    if (colon != std::string::npos && hostPort.find(']', colon) == std::string::npos) {
        out.host = mv::lowerCase(hostPort.substr(0, colon));
        out.port = hostPort.substr(colon + 1);
    } else {
        out.host = mv::lowerCase(hostPort);
        out.port.clear();
    }
    return !out.host.empty();
}

// The cookie rules' date reading: the first time (h:m:s), day of month, month name and year
// found among the words, in any order; two-digit years as browsers take them.
int64_t parseCookieDate(const std::string &text)
{
    static const char *const months[] = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    int hour = -1, minute = -1, second = -1, day = -1, month = -1, year = -1;
    std::string word;
    // Sorts one finished word into the first field that is still open and that it fits, then
    // empties it. The order of the tests matters: a number of one or two digits is the day while
    // that is missing, and only afterwards can it be the year, so "06-Nov-94" gives day 6 and year
    // 94.
    auto take = [&] {
        if (word.empty())
            return;
        int h = 0, m = 0, s = 0;
        char extra = 0;
        // Three converted numbers are enough; the fourth conversion only picks up a character that
        // follows the seconds.
        if (hour < 0 && std::sscanf(word.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra) >= 3) {
            hour = h, minute = m, second = s;
        } else if (day < 0 && word.size() <= 2 && std::isdigit(static_cast<unsigned char>(word[0]))
                   && word.find_first_not_of("0123456789") == std::string::npos) {
            day = std::stoi(word);
        } else if (month < 0 && word.size() >= 3) {
            const std::string head = mv::lowerCase(word.substr(0, 3));
            for (int i = 0; i < 12; ++i)
                if (head == months[i])
                    month = i;
            // A year may come before the month name, so a number that matched no month is still
            // tried as the year. The limit of four digits also keeps std::stoi from overflowing.
            if (month < 0 && year < 0 && word.size() <= 4 && word.find_first_not_of("0123456789") == std::string::npos)
                year = std::stoi(word);
        } else if (year < 0 && word.size() <= 4 && word.find_first_not_of("0123456789") == std::string::npos) {
            year = std::stoi(word);
        }
        word.clear();
    };
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ':')
            word += c;
        else
            take();
    }
    // The last word has no separator behind it and must be taken explicitly.
    take();
    if (year >= 0 && year <= 69)
        year += 2000;
    else if (year >= 70 && year <= 99)
        year += 1900;
    // Fields that were never found are still -1 and fail here. Minute and second are set together
    // with hour, so testing hour for absence covers all three.
    if (hour < 0 || day < 1 || day > 31 || month < 0 || year < 1601 || hour > 23 || minute > 59 || second > 59)
        return -1;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // The fields are read as UTC, independent of the machine's time zone: "Sun, 06 Nov 1994
    // 08:49:37 GMT" gives 784111777.
    return int64_t(timegm(&tm));
}

Result<CookieJar> CookieJar::loadFile(const std::string &path, int64_t now, int *skipped)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Result<CookieJar>::fail("cannot read the cookie file " + path + ": " + std::strerror(errno));
    std::stringstream text;
    text << in.rdbuf();
    CookieJar jar;
    jar.loadText(text.str(), now, skipped);
    return jar;
}

// Adds to the cookies already in the jar, and a later line replaces an earlier one of the same
// domain, path and name. `skipped` receives the malformed lines only; expired cookies are not
// counted.
void CookieJar::loadText(const std::string &text, int64_t now, int *skipped)
{
    int bad = 0;
    for (std::string line : splitOn(text, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Cookie c;
        // This test has to precede the comment test, because both kinds of line begin with "#".
        // The prefix is ten characters long.
        if (mv::startsWith(line, "#HttpOnly_")) {
            c.httpOnly = true;
            line.erase(0, 10);
        } else if (line.empty() || line[0] == '#' || mv::trim(line).empty()) {
            continue;
        }
        std::vector<std::string> f = splitOn(line, '\t');
        if (f.size() == 6)
            f.emplace_back(); // a cookie without a value
        bool subdomains = false;
        int64_t expires = 0;
        if (f.size() != 7 || f[0].empty() || f[5].empty() || !flagValue(f[1], subdomains) || !flagValue(f[3], c.secure)
            || !mv::tryParseInt64(f[4], expires) || expires < 0) {
            ++bad;
            continue;
        }
        // The leading dot is only notation, and fileText writes it back for domain cookies.
        // Matching goes by hostOnly, which comes from the flag column and not from the dot.
        c.domain = mv::lowerCase(f[0][0] == '.' ? f[0].substr(1) : f[0]);
        c.hostOnly = !subdomains;
        c.path = f[2].empty() || f[2][0] != '/' ? std::string("/") : f[2];
        c.expires = expires;
        c.name = f[5];
        c.value = f[6];
        if (c.domain.empty() || (c.expires > 0 && c.expires <= now))
            continue; // expired (or naming no host): never sent
        add(c);
    }
    if (skipped)
        *skipped = bad;
}

// Writes the seven columns in the order loadText reads them, so a saved jar loads back with the
// same cookies.
std::string CookieJar::fileText(int64_t now) const
{
    std::string out = "# Netscape HTTP Cookie File\n# Written by Movrel at the end of a run.\n\n";
    for (const Cookie &c : m_cookies) {
        if (c.expires > 0 && c.expires <= now)
            continue;
        out += (c.httpOnly ? "#HttpOnly_" : "") + std::string(c.hostOnly ? "" : ".") + c.domain + "\t"
               + (c.hostOnly ? "FALSE" : "TRUE") + "\t" + c.path + "\t" + (c.secure ? "TRUE" : "FALSE") + "\t"
               + std::to_string(c.expires) + "\t" + c.name + "\t" + c.value + "\n";
    }
    return out;
}

// Written whole to a temporary file beside it and renamed, readable by its owner only (cookies
// are credentials).
Status CookieJar::saveFile(const std::string &path, int64_t now) const
{
    const std::string text = fileText(now);
    const std::string temp = path + ".movrel-tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Status::fail("cannot write the cookie file " + path + ": " + std::strerror(errno), errno);
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from `done`; a call
        // interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The error number is kept first because close and unlink may overwrite errno.
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return Status::fail("cannot write the cookie file " + path + ": " + std::strerror(err), err);
        }
        done += size_t(n);
    }
    // A delayed write error can surface at close, so the rename happens only after close
    // succeeded. Until then an existing cookie file keeps its old content.
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Status::fail("cannot write the cookie file " + path + ": " + std::strerror(err), err);
    }
    return {};
}

std::string CookieJar::headerFor(const std::string &url, int64_t now) const
{
    UrlParts u;
    if (!splitUrl(url, u))
        return {};
    const std::string path = u.path();
    // Pointers into m_cookies are enough, as nothing changes the jar before the header is built.
    std::vector<const Cookie *> matching;
    for (const Cookie &c : m_cookies)
        if ((c.expires == 0 || c.expires > now) && (!c.secure || u.https) && domainMatches(u.host, c.domain, c.hostOnly)
            && pathMatches(path, c.path))
            matching.push_back(&c);
    // The stable sort leaves cookies with paths of equal length in jar order; "/docs" goes before
    // "/" wherever the two stand in the jar.
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie *a, const Cookie *b) {
        return a->path.size() > b->path.size();
    });
    std::string header;
    for (const Cookie *c : matching)
        header += (header.empty() ? "" : "; ") + c->name + "=" + c->value;
    return header;
}

// Builds the cookie from the answering URL's defaults, lets the attributes override them, and only
// then stores or removes it. Any refusal returns before m_cookies is touched.
bool CookieJar::setFromHeader(const std::string &url, const std::string &setCookie, int64_t now)
{
    UrlParts u;
    if (!splitUrl(url, u))
        return false;
    std::vector<std::string> parts = splitOn(setCookie, ';');
    const std::string pair = parts[0];
    // Only the first "=" divides name and value, so a value such as "a=b" stays whole.
    const size_t eq = pair.find('=');
    if (eq == std::string::npos)
        return false;
    Cookie c;
    c.name = mv::trim(pair.substr(0, eq));
    c.value = mv::trim(pair.substr(eq + 1));
    // A name or value that would break the cookie file's lines or the request's header.
    if (c.name.empty() || (c.name + c.value).find_first_of("\t\r\n") != std::string::npos)
        return false;
    // Without a Domain attribute the cookie keeps hostOnly at its default of true and goes back to
    // this host alone.
    c.domain = u.host;
    c.path = defaultPath(u.path());
    bool hasMaxAge = false, remove = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string attribute = mv::trim(parts[i]);
        const size_t at = attribute.find('=');
        const std::string key = mv::lowerCase(mv::trim(attribute.substr(0, at)));
        const std::string value = at == std::string::npos ? std::string() : mv::trim(attribute.substr(at + 1));
        if (key == "max-age") {
            int64_t seconds = 0;
            if (!mv::tryParseInt64(value, seconds))
                continue;
            hasMaxAge = true;
            remove = seconds <= 0;
            // Lifetimes are capped at 400 days (34560000 seconds), which also keeps a huge Max-Age
            // from overflowing the sum. Max-Age wins over Expires in either order: it overwrites
            // an earlier one, and hasMaxAge blocks a later one.
            c.expires = remove ? 0 : now + std::min<int64_t>(seconds, int64_t(400) * 86400);
        } else if (key == "expires" && !hasMaxAge) {
            const int64_t when = parseCookieDate(value);
            if (when < 0)
                continue;
            remove = when <= now;
            // 0 would mean a session cookie, so a stored date is at least 1.
            c.expires = remove ? 0 : std::max<int64_t>(when, 1);
        } else if (key == "domain" && !value.empty()) {
            std::string domain = mv::lowerCase(value[0] == '.' ? value.substr(1) : value);
            // The domain must cover the answering host; a bare top-level name ("com") never does.
            if (domain != u.host && (domain.find('.') == std::string::npos || !domainMatches(u.host, domain, false)))
                return false;
            c.domain = domain;
            // A domain that is an address got here only by equalling the host, and such a cookie
            // stays host-only.
            c.hostOnly = isIpAddress(domain);
        } else if (key == "path") {
            c.path = !value.empty() && value[0] == '/' ? value : defaultPath(u.path());
        } else if (key == "secure") {
            c.secure = true;
        } else if (key == "httponly") {
            c.httpOnly = true;
        }
    }
    if (c.secure && !u.https)
        return false; // a plain answer may not set a cookie kept for HTTPS
    if (remove) {
        // Removal needs the same domain, path and name as the stored cookie. It reports true even
        // when there was nothing to remove.
        std::erase_if(m_cookies,
                      [&](const Cookie &k) { return k.domain == c.domain && k.path == c.path && k.name == c.name; });
        return true;
    }
    add(c);
    return true;
}

// Replacing in place keeps the cookie's position, and with it its turn in headerFor among paths of
// equal length.
void CookieJar::add(const Cookie &cookie)
{
    for (Cookie &k : m_cookies)
        if (k.domain == cookie.domain && k.path == cookie.path && k.name == cookie.name) {
            k = cookie;
            return;
        }
    m_cookies.push_back(cookie);
}

} // namespace mv
