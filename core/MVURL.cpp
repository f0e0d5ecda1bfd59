// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVURL.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

#include <QFileInfo>
#include <QString>

#include "core/MVURLClean.h"
#include "core/TMVProfile.h"

namespace
{

// The parts of a URL whose backslashes are slashes already, as views into it: what ParseURL
// returns, without a string made for a part nobody asked for.
struct UrlParts {
    std::string_view protocol, host, port, path, document, extension, query, anchor;
    bool pathNeedsSlash = false; // the path as returned ends in "/"
};

UrlParts splitUrl(std::string_view rest)
{
    UrlParts u;
    const size_t proto = rest.find("://");
    if (proto != std::string_view::npos) {
        u.protocol = rest.substr(0, proto + 3);
        rest.remove_prefix(proto + 3);
    }
    size_t hostEnd = 0;
    while (hostEnd < rest.size() && rest[hostEnd] != '/' && rest[hostEnd] != ':')
        ++hostEnd;
    u.host = rest.substr(0, hostEnd);
    rest.remove_prefix(hostEnd);
    if (u.host == ".")
        u.host = {};
    if (rest.empty())
        return u;
    if (rest[0] == ':') {
        rest.remove_prefix(1);
        const size_t portEnd = std::min(rest.find('/'), rest.size());
        u.port = rest.substr(0, portEnd);
        rest.remove_prefix(portEnd);
    }
    const size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        u.query = rest.substr(question);
        rest = rest.substr(0, question);
    }
    const size_t slash = rest.rfind('/');
    const size_t docStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view document = rest.substr(docStart);
    std::string_view path = rest.substr(0, docStart);
    if (!document.empty()) {
        const size_t hash = document.find('#');
        if (hash != std::string_view::npos) {
            u.anchor = document.substr(hash);
            document = document.substr(0, hash);
        }
        const size_t dot = document.rfind('.');
        if (dot != std::string_view::npos)
            u.extension = document.substr(dot);
    }
    if (u.extension.empty() && u.query.empty()) {
        // A name without an extension is a folder: the path runs on over it.
        path = rest.substr(0, docStart + document.size());
        document = {};
    }
    if (!path.empty() && path[0] == '/')
        path.remove_prefix(1);
    u.pathNeedsSlash = !path.empty() && path.back() != '/';
    u.path = path;
    u.document = document;
    return u;
}

std::string pathOf(const UrlParts &p)
{
    std::string path;
    path.reserve(p.path.size() + 1);
    path.append(p.path);
    if (p.pathNeedsSlash)
        path += '/';
    return path;
}

} // namespace

namespace mv
{

namespace
{

constexpr const char *kInvertedExclamation = "\xC2\xA1"; // a "/" of the query
constexpr const char *kInvertedQuestion = "\xC2\xBF";    // a "?" of the query
constexpr const char *kBrokenBar = "\xC2\xA6";           // ":" and "|"
constexpr const char *kDegree = "\xC2\xB0";              // "*"

// The longest name component the file system holds, in bytes.
constexpr size_t kMaxNameBytes = 255;
// A shortened name keeps this many characters in front of its mark and extension, so that
// it stays within the 250 characters plus extension that long document names are cut to.
constexpr size_t kShortenedChars = 241;
// Longer "extensions" are no extensions; a shortened name then keeps none.
constexpr size_t kMaxExtensionBytes = 32;

bool contains(std::string_view s, std::string_view part)
{
    return s.find(part) != std::string_view::npos;
}

std::string slashed(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// f(parts of url): backslashes are taken as slashes (a copy is made only when there is one).
template <class F>
auto withUrlParts(const std::string &url, F f)
{
    if (url.find('\\') == std::string::npos)
        return f(splitUrl(url));
    const std::string s = slashed(url);
    return f(splitUrl(s));
}

// From the last "." on; empty when the name has none.
std::string extensionOf(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

size_t separatorCount(std::string_view path)
{
    return size_t(std::count_if(path.begin(), path.end(), [](char c) { return c == '/' || c == '\\'; }));
}

std::string repeatUp(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += "../";
    return s;
}

// The first segment of a path, up to and including its first "/" (a view into it).
std::string_view firstSegment(std::string_view path)
{
    const size_t slash = path.find('/');
    return slash == std::string_view::npos ? path : path.substr(0, slash + 1);
}

// The extension a URL with a query is saved under: what the query asks for, else a page.
std::string queryTypeExtension(const std::string &url, const char *page)
{
    if (contains(url, "=gif"))
        return ".gif";
    if (!contains(url, "=jpg"))
        return page;
    return ".jpg";
}

char hexDigit(unsigned v)
{
    return "0123456789ABCDEF"[v & 15];
}

void appendPercent(std::string &out, unsigned char c)
{
    out += '%';
    out += hexDigit(c >> 4);
    out += hexDigit(c);
}

uint32_t nameHash(std::string_view s)
{
    uint64_t h = 14695981039346656037ULL; // FNV-1a: stable across runs and machines
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return uint32_t(h ^ (h >> 32));
}

// A name too long for the file system: its first characters (whole UTF-8 characters), a mark
// made from the whole name, so that names alike in front do not meet, and its extension.
std::string shortenedName(const std::string &name)
{
    std::string ext = extensionOf(name);
    if (ext.size() > kMaxExtensionBytes)
        ext.clear();
    const uint32_t h = nameHash(name);
    std::string mark = "~";
    for (int shift = 28; shift >= 0; shift -= 4)
        mark += "0123456789abcdef"[(h >> shift) & 15];
    const size_t budget = kMaxNameBytes - mark.size() - ext.size();
    size_t bytes = 0;
    size_t chars = 0;
    while (bytes < name.size() && chars < kShortenedChars) {
        size_t len = 1;
        while (bytes + len < name.size() && (static_cast<unsigned char>(name[bytes + len]) & 0xC0) == 0x80)
            ++len;
        if (bytes + len > budget)
            break;
        bytes += len;
        ++chars;
    }
    return name.substr(0, bytes) + mark + ext;
}

// The name one escaped URL segment gets on disk. Control characters take their
// percent-encoded form, segments the file system would read as "here", "up" or nothing become
// plain names, and a name too long for the file system is shortened.
std::string diskName(const std::string &segment)
{
    const bool control = std::any_of(segment.begin(), segment.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
    std::string name;
    if (!control) {
        name = segment;
    } else {
        for (char ch : segment) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c == 0x7F)
                appendPercent(name, c);
            else
                name += ch;
        }
    }
    if (name.empty())
        return "_";
    if (name == ".")
        return "%2E";
    if (name == "..")
        return "%2E%2E";
    return name.size() > kMaxNameBytes ? shortenedName(name) : name;
}

// A disk name as a relative link holds it: UTF-8 bytes and every character a browser would
// read otherwise ("%", "#", "?", "\", quotes, "&", ":") percent-encoded; appended to `out`.
void appendLinkSegment(std::string &out, std::string_view name)
{
    static const auto plain = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        for (const char c : std::string_view("-._~!$()*+,;=@"))
            table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    out.reserve(out.size() + name.size());
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (plain[c])
            out += ch;
        else
            appendPercent(out, c);
    }
}

// The segment is its own disk name (what diskName gives back unchanged).
bool ownDiskName(std::string_view segment)
{
    return !segment.empty() && segment.size() <= kMaxNameBytes && segment != "." && segment != ".."
           && std::none_of(segment.begin(), segment.end(), [](char ch) {
                  const auto c = static_cast<unsigned char>(ch);
                  return c < 0x20 || c == 0x7F;
              });
}

// The disk name of one escaped segment, as a link holds it, appended to `out`. Most segments are
// their own disk name: those are not copied on the way.
void appendLinkName(std::string &out, std::string_view segment)
{
    if (ownDiskName(segment))
        appendLinkSegment(out, segment);
    else
        appendLinkSegment(out, diskName(std::string(segment)));
}

// The disk name of one escaped segment appended to `out`, without a copy of its own for most.
void appendDiskName(std::string &out, std::string_view segment)
{
    if (ownDiskName(segment))
        out.append(segment);
    else
        out += diskName(std::string(segment));
}

// Where a local link leads, before the names are made fit for the disk: up-levels from the
// base directory, the other host's folder, then the escaped directories and document.
struct LocalTarget {
    size_t up = 0;
    std::string host;  // empty: no host folder
    std::string names; // the escaped folders and document, "/" between them
};

// The document part of a local link: the URL's document and query, with server-page
// extensions turned into ".html". Only the document is renamed: the folders keep the URL's
// directory names, as the local file path does.
std::string localDocument(std::string doc)
{
    // Most documents name no server page: the letters behind each "." tell, in one look.
    bool serverPage = false;
    for (size_t dot = doc.find('.'); dot != std::string::npos && !serverPage; dot = doc.find('.', dot + 1)) {
        const std::string_view behind = std::string_view(doc).substr(dot + 1);
        serverPage =
            startsWithNoCase(behind, "asp") || startsWithNoCase(behind, "shtml") || startsWithNoCase(behind, "phtml");
    }
    if (!serverPage)
        return doc;
    for (const char *ext : {".asp", ".shtml", ".phtml"})
        if (containsNoCase(doc, ext))
            doc = ReplaceText(doc, ext, ".html", false);
    return doc;
}

std::string escapedNames(std::string dirs, const std::string &doc)
{
    dirs += doc;
    std::string tail = slashed(EscapeLocalName(dirs));
    if (tail.empty() || tail.back() == '/')
        tail += "index.htm";
    return tail;
}

// What a local link takes from its base: the same for every link of a page, so each thread
// keeps the last base's.
struct BaseParts {
    std::string raw; // as given
    std::string host, path;
};

const BaseParts &basePartsOf(const std::string &rawBase)
{
    thread_local BaseParts last;
    thread_local bool known = false;
    if (!known || last.raw != rawBase) {
        const std::string base = toUtf8Text(rawBase);
        last.raw = rawBase;
        last.host = GetHost(base);
        last.path = GetPath(base);
        known = true;
    }
    return last;
}

// f(address, its parts) for the local form of an address: one split gives every part of it
// (backslashes read as slashes, in a copy made only when there is one); an address with a query
// is split with its query's type named after it.
template <class F>
auto withLocalParts(const std::string &url, F f)
{
    return withUrlParts(url, [&](const UrlParts &parts) {
        if (parts.query.empty())
            return f(url, parts);
        const std::string typed = url + queryTypeExtension(url, ".html");
        return withUrlParts(typed, [&](const UrlParts &typedParts) { return f(typed, typedParts); });
    });
}

std::string documentOf(const UrlParts &parts)
{
    std::string document;
    document.reserve(parts.document.size() + parts.query.size());
    document.append(parts.document).append(parts.query);
    return localDocument(std::move(document));
}

LocalTarget localTarget(const std::string &rawUrl, const std::string &rawBase)
{
    const BaseParts &base = basePartsOf(rawBase);
    const auto target = [&](const std::string &url, const UrlParts &parts) {
        LocalTarget t;
        const std::string &baseHost = base.host;
        std::string dirs = pathOf(parts);
        if (parts.host != baseHost) {
            t.up = (baseHost.empty() ? 0 : 1) + separatorCount(base.path);
            t.host = EscapeLocalName(std::string(parts.host));
        } else if (startsWith(url, "/")) {
            t.up = separatorCount(base.path);
        } else {
            // The folders the link shares with its base are left out, and one "../" goes up each
            // folder of the base's left over.
            std::string_view left = base.path;
            size_t shared = 0;
            while (!left.empty()) {
                const std::string_view segment = firstSegment(left);
                if (firstSegment(std::string_view(dirs).substr(shared)) != segment)
                    break;
                shared += segment.size();
                left.remove_prefix(segment.size());
            }
            dirs.erase(0, shared);
            t.up = separatorCount(left); // a path of the base: its folders end in "/"
        }
        t.names = escapedNames(std::move(dirs), documentOf(parts));
        return t;
    };
    // Links are UTF-8 as a rule: the text is converted (copied) only when it is not.
    if (isValidUtf8(rawUrl))
        return withLocalParts(rawUrl, target);
    return withLocalParts(toUtf8Text(rawUrl), target);
}

// The last name of the local form, the file's own: the same from every base, since the folders
// in front of it end in "/" and every escape stays within a name.
std::string localFileName(const UrlParts &parts)
{
    const std::string tail = slashed(EscapeLocalName(documentOf(parts)));
    if (tail.empty() || tail.back() == '/')
        return std::string("index.htm");
    const size_t slash = tail.rfind('/');
    return slash == std::string::npos ? tail : tail.substr(slash + 1);
}

} // namespace

} // namespace mv

using namespace mv;

ThmURL ParseURL(const std::string &text)
{
    return withUrlParts(text, [&](const UrlParts &p) {
        ThmURL u;
        u.URL = text;
        u.Protocol = p.protocol;
        u.Host = p.host;
        u.Port = p.port;
        u.Path = pathOf(p);
        u.Document = p.document;
        u.Extension = p.extension;
        u.Query = p.query;
        u.Anchor = p.anchor;
        return u;
    });
}

std::string GetProtocol(const std::string &url)
{
    return withUrlParts(url, [](const UrlParts &p) { return std::string(p.protocol); });
}

std::string GetHost(const std::string &url)
{
    return withUrlParts(url, [](const UrlParts &p) { return std::string(p.host); });
}

std::string GetPath(const std::string &url)
{
    return withUrlParts(url, [](const UrlParts &p) { return pathOf(p); });
}

std::string GetQuery(const std::string &url)
{
    return withUrlParts(url, [](const UrlParts &p) { return std::string(p.query); });
}

std::string GetAnchor(const std::string &url)
{
    if (url.find('#') == std::string::npos)
        return {}; // most links: no split needed
    return withUrlParts(url, [](const UrlParts &p) { return std::string(p.anchor); });
}

std::string GetDocumentAndQuery(const std::string &url)
{
    return withUrlParts(url, [](const UrlParts &p) {
        std::string out;
        out.reserve(p.document.size() + p.query.size());
        out.append(p.document).append(p.query);
        return out;
    });
}

std::string GetLinkExtension(const std::string &url)
{
    if (contains(url, "?"))
        return ".html";
    // Without a "?" there is no query: the extension is the document's.
    return withUrlParts(url, [](const UrlParts &p) { return lowerCase(extensionOf(p.document)); });
}

std::string DirectoryURL(const std::string &url)
{
    if (url.empty())
        return "/";
    const size_t question = url.find('?');
    size_t i = question == std::string::npos ? url.size() - 1 : question;
    for (; i >= 7 && i != std::string::npos; --i)
        if (url[i] == '/')
            return url.substr(0, i + 1);
    return url + "/";
}

std::string AncestorURL(const std::string &url, int n)
{
    // The "/" n places before the last one (counted from the 9th character on), or the first.
    size_t first = std::string::npos, count = 0;
    for (size_t i = 8; i < url.size(); ++i)
        if (url[i] == '/') {
            if (count++ == 0)
                first = i;
        }
    if (count == 0)
        return url;
    size_t end = first;
    if (n > 0 && size_t(n) < count) {
        size_t seen = 0;
        for (size_t i = url.size(); i-- > 8;)
            if (url[i] == '/' && seen++ == size_t(n)) {
                end = i;
                break;
            }
    }
    return url.substr(0, end + 1);
}

std::string ResolveURL(const std::string &link, const std::string &base)
{
    std::string result;
    bool absolute = false;
    // Most links are relative: without a "://" no scheme is looked for.
    if (link.find("://") != std::string::npos)
        for (const char *scheme : {"HTTP://", "FILE://", "FTP://", "HTTPS://", "NEWS://"})
            absolute = absolute || startsWithNoCase(link, scheme);
    if (absolute) {
        result = link;
    } else if (startsWith(link, "/")) {
        result = AncestorURL(base, 0);
        result.append(link, 1);
    } else if (startsWith(link, "../")) {
        size_t from = 0;
        int n = 0;
        while (link.compare(from, 3, "../") == 0) {
            from += 3;
            ++n;
        }
        result = AncestorURL(base, n);
        result.append(link, from);
    } else {
        result = base + link;
    }
    size_t dot;
    while ((dot = result.find("/./")) != std::string::npos)
        result.replace(dot, 3, "/");
    if (result.find('\n') != std::string::npos)
        std::erase(result, '\n');
    if (result.find('\r') != std::string::npos)
        std::erase(result, '\r');
    // Dot segments and doubled "/" anywhere in the path go, as a browser removes them: left in,
    // a link such as "a/../" names the same folder one level deeper on every page.
    if (result.find('&') != std::string::npos)
        result = ReplaceText(result, "&amp;", "&", true);
    return mv::cleanUrlPath(std::move(result));
}

bool NormalizeURL(std::string &url)
{
    std::replace(url.begin(), url.end(), '\\', '/');
    if (url.find("://") == std::string::npos) { // no protocol
        const bool drive = url.size() >= 2 && std::isalpha(static_cast<unsigned char>(url[0])) && url[1] == ':';
        url.insert(0, (drive || startsWith(url, "//")) ? "file://" : "http://");
    }
    bool http = false, withoutExtension = false;
    {
        const UrlParts p = splitUrl(url);
        if (p.host.empty() && p.protocol != "file://")
            return false;
        http = p.protocol.size() == 7 && startsWithNoCase(p.protocol, "http://");
        withoutExtension = p.document.find('.') == std::string_view::npos && p.query.find('.') == std::string_view::npos;
    }
    if (!http)
        return false;
    if (withoutExtension && !endsWith(url, "/") && !contains(url, "?"))
        url += '/';
    if (url.find('&') != std::string::npos)
        url = ReplaceText(url, "&amp;", "&", true);
    return true;
}

std::string ResolveAndNormalize(const std::string &link, const std::string &base)
{
    // "javascript:", "news:" or "chrome://" name no file of the site: resolved against the page
    // they would be fetched (and answer 404); as written, the acceptance rules refuse them.
    if (mv::hasOtherScheme(link))
        return link;
    std::string url = ResolveURL(link, base);
    NormalizeURL(url);
    // Backslashes turned into "/" must not leave a new "//" or "/./" behind.
    return mv::cleanUrlPath(std::move(url));
}

std::string StripAnchor(const std::string &url)
{
    return url.substr(0, url.find('#'));
}

std::string UpLevels(const std::string &path)
{
    return repeatUp(separatorCount(path));
}

std::string RelativeURL(const std::string &target, const std::string &base)
{
    if (startsWith(target, "/"))
        return UpLevels(GetPath(base)) + target.substr(1);
    if (GetHost(target) != GetHost(base))
        return target;
    const std::string doc = GetDocumentAndQuery(target);
    std::string pt = GetPath(target);
    std::string pb = GetPath(base);
    while (!pb.empty()) {
        const std::string segment(firstSegment(pb));
        if (firstSegment(pt) != segment)
            break;
        pt.erase(0, segment.size());
        pb.erase(0, segment.size());
    }
    std::string result;
    if (!pb.empty())
        result = UpLevels(GetPath("/" + pb));
    return result + pt + doc;
}

std::string LocalLink(const std::string &url, const std::string &base)
{
    const LocalTarget t = localTarget(url, base);
    std::string link = repeatUp(t.up);
    if (!t.host.empty()) {
        appendLinkName(link, t.host);
        link += '/';
    }
    // Each name between the "/" of the escaped tail, in place.
    const std::string_view names = t.names;
    size_t start = 0;
    while (true) {
        const size_t slash = names.find('/', start);
        appendLinkName(link,
                       names.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            return link;
        link += '/';
        start = slash + 1;
    }
}

// The base does not change a file's path: it is taken for the callers' sake only.
std::string LocalFilePath(const std::string &root, const std::string &, const std::string &url)
{
    // Addresses are UTF-8 as a rule: only another one is converted (copied) first.
    const bool utf8 = isValidUtf8(url);
    const std::string converted = utf8 ? std::string() : toUtf8Text(url);
    const std::string &utf8Url = utf8 ? url : converted;
    // One split gives the host, the folders and the file's name (a query's type extension, which
    // the split of the name takes, leaves the host and the path as they are).
    return withLocalParts(utf8Url, [&](const std::string &, const UrlParts &parts) {
        std::string path;
        path.reserve(root.size() + utf8Url.size() + 16);
        path = root;
        if (!path.empty() && path.back() != '/')
            path += '/';
        if (!parts.host.empty()) {
            appendDiskName(path, EscapeLocalName(std::string(parts.host)));
            path += '/';
        }
        // Each folder in front of the last "/" of the path, written in place.
        const std::string dirs = slashed(EscapeLocalName(pathOf(parts)));
        size_t start = 0;
        for (size_t slash = dirs.find('/'); slash != std::string::npos; slash = dirs.find('/', start)) {
            appendDiskName(path, std::string_view(dirs).substr(start, slash - start));
            path += '/';
            start = slash + 1;
        }
        appendDiskName(path, localFileName(parts));
        return path;
    });
}

std::string EscapeLocalName(const std::string &text)
{
    std::string s = text;
    const size_t question = s.find('?');
    if (question != std::string::npos) {
        std::string query = s.substr(question);
        query = replaceAll(query, "/", kInvertedExclamation);
        query = replaceAll(query, "?", kInvertedQuestion);
        s = s.substr(0, question) + query;
    }
    if (s.find('%') != std::string::npos) {
        s = ReplaceText(s, "%20", " ", true);
        s = ReplaceText(s, "%3A", kBrokenBar, true);
    }
    if (s.find('&') != std::string::npos)
        s = ReplaceText(s, "&amp;", "&", true);
    // Moved through each replacement: the name is copied only where a character is replaced.
    s = replaceAll(std::move(s), "|", kBrokenBar);
    s = replaceAll(std::move(s), "*", kDegree);
    return replaceAll(std::move(s), ":", kBrokenBar);
}

namespace
{

std::string groupOfExtension(const std::string &ext)
{
    return TMVProfile::FileTypeGroupOf(ext);
}

std::string fileNameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string FileTypeExtensionOfURL(const std::string &url)
{
    // One split gives the query and the document's extension (a "?" in front of the path, where
    // the split finds no query, still makes the name a page's).
    return withUrlParts(url, [&](const UrlParts &p) {
        if (!p.query.empty())
            return queryTypeExtension(url, ".htm");
        if (contains(url, "?"))
            return std::string(".html");
        return p.extension.empty() ? std::string(".htm") : lowerCase(p.extension);
    });
}

std::string FileTypeGroupOfExtension(const std::string &extension)
{
    return groupOfExtension(extension);
}

std::string FileTypeGroupOfURL(const std::string &url)
{
    return groupOfExtension(FileTypeExtensionOfURL(url));
}

std::string FileTypeGroupOfFile(const std::string &fileName)
{
    return groupOfExtension(lowerCase(extensionOf(fileNameOf(fileName))));
}

std::string SiteNameOf(const std::string &url)
{
    const std::string s = slashed(url);
    const size_t www = s.find("www.");
    if (www != std::string::npos) {
        // The name stops at the first "." of what follows, and never runs past the host part.
        const std::string rest = s.substr(www + 4);
        const std::string part = rest.substr(0, rest.find_first_of("/:?#"));
        const size_t dot = part.find('.');
        if (dot != std::string::npos && dot > 0)
            return part.substr(0, dot);
    }
    std::string host = GetHost(s);
    const size_t dot = host.find('.');
    if (dot == std::string::npos)
        return host;
    host[dot] = '_';
    return host.substr(0, host.find('.', dot + 1));
}

std::string UniqueFileName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();
    const std::string stem = path.substr(0, dot);
    const std::string ext = path.substr(dot);
    auto taken = [](const std::string &candidate) {
        return QFileInfo::exists(QString::fromUtf8(candidate.data(), qsizetype(candidate.size())));
    };
    if (!taken(path))
        return path;
    for (unsigned long long n = 0;; ++n) {
        const std::string candidate = stem + "(" + std::to_string(n) + ")" + ext;
        if (!taken(candidate))
            return candidate;
    }
}

std::string FileBaseName(const std::string &path)
{
    const std::string name = fileNameOf(path);
    return name.substr(0, name.rfind('.'));
}

std::string ReplaceInvalidFileChars(const std::string &text, char c)
{
    std::string s = text;
    for (char &ch : s)
        if (contains("\\/:*?\"<>|", std::string_view(&ch, 1)) || static_cast<unsigned char>(ch) < 0x20)
            ch = c;
    return s;
}

std::string SlashesToBackslashes(const std::string &text)
{
    std::string s = text;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

std::string BackslashesToSlashes(const std::string &text)
{
    return slashed(text);
}
