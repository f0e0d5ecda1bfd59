// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVURLModern.h"

#include <cctype>

#include "core/MVURL.h"
#include "platform/MVText.h"

namespace mv
{

namespace
{

// "scheme://" and the authority (host and port as written) of a web URL.
std::string schemeAndAuthority(const std::string &url)
{
    const size_t start = url.find("://");
    if (start == std::string::npos)
        return {};
    const size_t end = url.find_first_of("/?#", start + 3);
    return url.substr(0, end == std::string::npos ? url.size() : end);
}

} // namespace

bool isWebURL(const std::string &url)
{
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

bool isHttpsURL(const std::string &url)
{
    return startsWithNoCase(url, "https://");
}

bool hasForeignScheme(const std::string &link)
{
    size_t i = 0;
    while (i < link.size() && (link[i] == ' ' || link[i] == '\t'))
        ++i;
    if (i >= link.size() || !std::isalpha(static_cast<unsigned char>(link[i])))
        return false;
    size_t j = i;
    while (j < link.size()
           && (std::isalnum(static_cast<unsigned char>(link[j])) || link[j] == '+' || link[j] == '-' || link[j] == '.'))
        ++j;
    if (j >= link.size() || link[j] != ':' || j - i < 2) // "c:" is a drive, not a scheme
        return false;
    const std::string scheme = lowerCase(link.substr(i, j - i));
    return scheme != "http" && scheme != "https";
}

std::string resolveModernURL(const std::string &link, const std::string &base)
{
    if (startsWith(link, "//") && isWebURL(base))
        return ResolveURL((isHttpsURL(base) ? "https:" : "http:") + link, base);
    return ResolveURL(link, base);
}

bool normalizeModernURL(std::string &url)
{
    if (!isHttpsURL(url))
        return NormalizeURL(url);
    // The classic rules with the scheme set aside: the rest is normalised alike.
    std::string rest = "http://" + url.substr(8);
    const bool ok = NormalizeURL(rest);
    url = "https://" + rest.substr(7);
    return ok;
}

std::string resolveAndNormalizeModern(const std::string &link, const std::string &base)
{
    std::string url = resolveModernURL(link, base);
    normalizeModernURL(url);
    return url;
}

std::string effectivePort(const std::string &url)
{
    const ThmURL parts = ParseURL(url);
    if (!parts.Port.empty())
        return parts.Port;
    return isHttpsURL(url) ? "443" : "80";
}

std::string sameSiteForm(std::string url, const std::string &startURL)
{
    // Most links have the start URL's scheme: that is told first.
    if (isHttpsURL(url) == isHttpsURL(startURL) || !isWebURL(url) || !isWebURL(startURL))
        return url;
    if (!sameText(GetHost(url), GetHost(startURL)))
        return url;
    const std::string from = schemeAndAuthority(url);
    return schemeAndAuthority(startURL) + url.substr(from.size());
}

std::string modernNamingURL(const std::string &url)
{
    const size_t question = url.find('?');
    if (question == std::string::npos || !isWebURL(url))
        return url;
    const std::string beforeQuery = url.substr(0, question);
    const std::string ext = lowerCase(ParseURL(beforeQuery).Extension);
    static const char *const pageExtensions[] = {".htm", ".html", ".shtm", ".shtml", ".asp", ".aspx", ".php",
                                                 ".php3", ".jsp", ".cgi", ".pl", ".phtml", ".cfm", ".py"};
    if (ext.empty() || ext.size() > 8 || ext.find_first_of("/#") != std::string::npos)
        return url;
    for (const char *page : pageExtensions)
        if (ext == page)
            return url;
    std::string query = url.substr(question);
    query = query.substr(0, query.find('#'));
    // The query's "?" and "/" as the local names write them, so that no query is left.
    query = replaceAll(replaceAll(query.substr(1), "/", "\xC2\xA1"), "?", "\xC2\xBF");
    return beforeQuery + "\xC2\xBF" + query + ext;
}

std::string modernFileTypeGroup(const std::string &url)
{
    return modernGroupOfExtension(FileTypeExtensionOfURL(url));
}

std::string modernGroupOfExtension(const std::string &extension)
{
    // A ".css" file is a style sheet also where an older store files it in another group (a
    // URL with a query is typed by the query, never as ".css").
    return extension == ".css" ? std::string(StyleSheetGroup) : FileTypeGroupOfExtension(extension);
}

} // namespace mv
