// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVAcceptLink.h"

#include <algorithm>

#include "core/MVURL.h"
#include "core/MVURLModern.h"
#include "core/TMVTask.h"
#include "platform/MVText.h"

LocationScope ExtractScopeTag(std::vector<std::string> &words)
{
    if (words.empty())
        return LocationScope::lsNone;
    std::string &first = words.front();
    LocationScope scope = LocationScope::lsNone;
    if (first.find("[AL]") != std::string::npos)
        scope = LocationScope::lsAll;
    else if (first.find("[PL]") != std::string::npos)
        scope = LocationScope::lsPages;
    else if (first.find("[RL]") != std::string::npos)
        scope = LocationScope::lsResources;
    if (scope != LocationScope::lsNone)
        first.erase(0, std::min<size_t>(4, first.size()));
    return scope;
}

namespace mv
{

bool scopeCovers(LocationScope scope, bool page)
{
    switch (scope) {
    case LocationScope::lsPages:
        return page;
    case LocationScope::lsResources:
        return !page;
    default:
        return true; // no tag or "[AL]"
    }
}

namespace
{

// A filter rule split into its words, its scope tag taken off. A word left empty (a rule that is
// only a tag, or a tag followed by a blank) is no word: an empty text would "occur" in every URL.
std::vector<std::string> ruleWords(const std::string &rule, LocationScope &scope)
{
    std::vector<std::string> words = splitCommaText(rule);
    scope = ExtractScopeTag(words);
    std::erase_if(words, [](const std::string &w) { return w.empty(); });
    return words;
}

bool allWordsIn(const std::vector<std::string> &words, const std::string &url)
{
    return std::all_of(
        words.begin(), words.end(), [&](const std::string &w) { return url.find(w) != std::string::npos; });
}

bool excluded(const std::vector<std::string> &rules, const std::string &url, bool page)
{
    for (const std::string &rule : rules) {
        LocationScope scope;
        const std::vector<std::string> words = ruleWords(rule, scope);
        if (!words.empty() && allWordsIn(words, url) && scopeCovers(scope, page))
            return true;
    }
    return false;
}

bool included(const std::vector<std::string> &rules, const std::string &url, bool page)
{
    if (rules.empty())
        return true;
    for (const std::string &rule : rules) {
        LocationScope scope;
        const std::vector<std::string> words = ruleWords(rule, scope);
        if (words.empty() || !scopeCovers(scope, page) || allWordsIn(words, url))
            return true;
    }
    return false;
}

bool withinLocation(uint8_t location, const std::string &url, const std::string &startDirectory)
{
    switch (location) {
    case 0: // current directory
        return startsWith(url, startDirectory);
    case 1: // current site
        return url.find(AncestorURL(startDirectory, 0)) != std::string::npos;
    case 2: // anywhere
        return true;
    default:
        return false;
    }
}

} // namespace
} // namespace mv

bool AcceptLink(const TMVTask *task,
                const std::string &url,
                const std::string &startDirectory,
                int level,
                const std::string &fileType)
{
    const TMVProfile &profile = task->Profile;
    const bool page = fileType == "HTML";

    // "Modern Web" takes HTTPS beside HTTP; the parser has already given a link to the start
    // host by the other scheme the start URL's scheme, so the location rules below hold for both.
    if (profile.ModernWeb ? !mv::isWebURL(url) : mv::lowerCase(GetProtocol(url)) != "http://")
        return false;

    if (!profile.FileTypes.empty()) {
        const std::string e = GetLinkExtension(url);
        if (!e.empty() && std::none_of(profile.FileTypes.begin(), profile.FileTypes.end(), [&](const std::string &t) {
                return mv::sameText(t, e);
            }))
            return false;
    }

    if (page && profile.Depth > -1 && profile.Depth < level)
        return false;

    if (mv::excluded(profile.ExcludeFilters, url, page))
        return false;
    if (!mv::included(profile.IncludeFilters, url, page))
        return false;

    if (mv::containsNoCase(url, "mailto:"))
        return false;

    return mv::withinLocation(page ? profile.PageLocation : profile.ResourceLocation, url, startDirectory);
}
