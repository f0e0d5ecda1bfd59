// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

// URL hygiene: the path of a resolved link in one canonical form, and the test that refuses
// addresses no real site has (a link that makes every page one folder deeper).
namespace mv
{

// The URL with its path (from behind the host to the first "?" or "#") cleaned: runs of "/"
// become one and the dot segments "." and ".." (also written "%2E") are removed the way a
// browser removes them (RFC 3986, 5.2.4). More ".." than folders end at the root. Query and
// anchor stay as they are; a text without "://" is returned unchanged.
std::string cleanUrlPath(const std::string &url);
// The same for a URL the caller gives up: given back itself (not copied) when nothing changes.
std::string cleanUrlPath(std::string &&url);

// The link begins with a scheme other than http, https and mailto ("javascript:", "news:",
// "chrome://", "tel:"): it names no place of the site and is never resolved against a page.
bool hasOtherScheme(const std::string &link);

// The result text of a URL refused as a crawl trap.
inline constexpr const char *CrawlTrapText = "Refused: looks like a crawl trap";

// Limits of a real site's addresses.
inline constexpr size_t MaxUrlLength = 2048;
inline constexpr size_t MaxPathSegments = 32;

// A URL longer than MaxUrlLength, with more than MaxPathSegments path segments, or whose path
// holds one sequence of segments three times in a row ("a/b/a/b/a/b/").
bool looksLikeCrawlTrap(const std::string &url);

} // namespace mv
