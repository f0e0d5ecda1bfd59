// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

// URL rules of the "Modern Web" profile switch: HTTPS beside HTTP, scheme-relative links, and
// the two schemes of one host taken as one site. The classic functions of MVURL stay as they are.
namespace mv
{

// "http://" or "https://" at the start, in any letter case.
bool isWebURL(const std::string &url);
bool isHttpsURL(const std::string &url);
// The link names a scheme of its own other than http and https ("mailto:", "data:",
// "javascript:", "tel:"): such links are never fetched nor rewritten.
bool hasForeignScheme(const std::string &link);
// ResolveURL, with "//host/path" taking the base's scheme.
std::string resolveModernURL(const std::string &link, const std::string &base);
// NormalizeURL that also takes "https://" URLs; a URL without scheme still becomes "http://".
bool normalizeModernURL(std::string &url);
std::string resolveAndNormalizeModern(const std::string &link, const std::string &base);
// The port a web URL connects to: its own, else 443 for https and 80 for http.
std::string effectivePort(const std::string &url);
// The URL with the scheme and authority of `startURL` when it names the same host by the other
// scheme (http and https of one host are one site, and one URL in the list); else unchanged.
std::string sameSiteForm(std::string url, const std::string &startURL);
// The address a local name is made from: a file with a query whose own extension names no page
// ("site.css?v=3", "app.js?x=1/2") keeps that extension behind the query ("site.css¿v=3.css"),
// so that a browser still reads it as what it is; every other URL is returned unchanged.
std::string modernNamingURL(const std::string &url);
// A file of style sheet links: the "Style Sheets" group, or ".css" where the store has no group for it.
inline constexpr const char *StyleSheetGroup = "Style Sheets";
std::string modernFileTypeGroup(const std::string &url);
// The same for the extension FileTypeExtensionOfURL gives.
std::string modernGroupOfExtension(const std::string &extension);

} // namespace mv
