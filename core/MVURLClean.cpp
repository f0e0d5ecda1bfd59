// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVURLClean.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace mv
{
namespace
{

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
            return false;
    }
    return true;
}

bool isDot(std::string_view s)
{
    return s == "." || equalsNoCase(s, "%2e");
}

bool isDotDot(std::string_view s)
{
    return s == ".." || equalsNoCase(s, ".%2e") || equalsNoCase(s, "%2e.") || equalsNoCase(s, "%2e%2e");
}

// Where the path of an absolute URL starts (its first "/" behind the host) and ends (the
// first "?" or "#", or the end); npos when the text names no host.
bool pathBounds(const std::string &url, size_t &start, size_t &end)
{
    const size_t scheme = std::string_view(url).find("://");
    if (scheme == std::string::npos)
        return false;
    // One search a character (each a fast scan; a search for a set looks the set up per byte).
    const std::string_view rest = std::string_view(url).substr(scheme + 3);
    const size_t stop = std::min(std::min(rest.find('?'), rest.find('#')), rest.size());
    const size_t slash = rest.substr(0, stop).find('/');
    end = scheme + 3 + stop;
    start = slash == std::string_view::npos ? end : scheme + 3 + slash;
    return true;
}

// Whether a path (from its first "/") can change when cleaned: only a segment that starts with
// "." or "%" (a dot segment, plain or encoded) or an empty one ("//") can.
bool mayChange(std::string_view path)
{
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == '/' && (path[i + 1] == '/' || path[i + 1] == '.' || path[i + 1] == '%'))
            return true;
    return false;
}

std::vector<std::string_view> segmentsOf(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        const size_t slash = path.find('/', i);
        const size_t stop = slash == std::string_view::npos ? path.size() : slash;
        if (stop > i)
            parts.push_back(path.substr(i, stop - i));
        i = stop + 1;
    }
    return parts;
}

} // namespace

namespace
{

// The cleaned URL; nothing when cleaning leaves it as it is.
std::optional<std::string> cleanedUrlPath(const std::string &url)
{
    size_t start = 0, end = 0;
    if (!pathBounds(url, start, end) || start == end)
        return std::nullopt;
    const std::string_view path = std::string_view(url).substr(start, end - start);
    if (!mayChange(path))
        return std::nullopt;
    std::vector<std::string_view> out;
    bool folder = path.back() == '/';
    for (const std::string_view segment : segmentsOf(path)) {
        folder = false;
        if (isDot(segment)) {
            folder = true;
        } else if (isDotDot(segment)) {
            if (!out.empty())
                out.pop_back();
            folder = true;
        } else {
            out.push_back(segment);
        }
    }
    if (path.back() == '/')
        folder = true;
    std::string cleaned = "/";
    for (size_t i = 0; i < out.size(); ++i) {
        cleaned += out[i];
        if (i + 1 < out.size() || folder)
            cleaned += '/';
    }
    if (cleaned == path)
        return std::nullopt;
    return url.substr(0, start) + cleaned + url.substr(end);
}

} // namespace

std::string cleanUrlPath(const std::string &url)
{
    std::optional<std::string> cleaned = cleanedUrlPath(url);
    return cleaned ? std::move(*cleaned) : url;
}

std::string cleanUrlPath(std::string &&url)
{
    std::optional<std::string> cleaned = cleanedUrlPath(url);
    return cleaned ? std::move(*cleaned) : std::move(url);
}

bool hasOtherScheme(const std::string &link)
{
    size_t i = 0;
    while (i < link.size()) {
        const char c = link[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
            break;
        ++i;
    }
    // One letter before ":" is a drive ("C:\"), not a scheme.
    if (i < 2 || i >= link.size() || link[i] != ':')
        return false;
    const std::string_view scheme = std::string_view(link).substr(0, i);
    return !equalsNoCase(scheme, "http") && !equalsNoCase(scheme, "https") && !equalsNoCase(scheme, "mailto");
}

bool looksLikeCrawlTrap(const std::string &url)
{
    if (url.size() > MaxUrlLength)
        return true;
    size_t start = 0, end = 0;
    if (!pathBounds(url, start, end))
        return false;
    // The segments, in place: a path with more than MaxPathSegments is a trap at once.
    std::array<std::string_view, MaxPathSegments> s;
    size_t n = 0;
    const std::string_view path = std::string_view(url).substr(start, end - start);
    for (size_t i = 0; i < path.size();) {
        const size_t slash = path.find('/', i);
        const size_t stop = slash == std::string_view::npos ? path.size() : slash;
        if (stop > i) {
            if (n == MaxPathSegments)
                return true;
            s[n++] = path.substr(i, stop - i);
        }
        i = stop + 1;
    }
    for (size_t k = 1; 3 * k <= n; ++k)
        for (size_t i = 0; i + 3 * k <= n; ++i) {
            bool repeated = true;
            for (size_t j = 0; j < k && repeated; ++j)
                repeated = s[i + j] == s[i + k + j] && s[i + j] == s[i + 2 * k + j];
            if (repeated)
                return true;
        }
    return false;
}

} // namespace mv
