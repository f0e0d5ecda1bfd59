// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVRobots.h"


#include "platform/MVText.h"

namespace mv
{

namespace
{

// Whether `pattern` matches the start of `path` ("*": any run of characters, a final "$": the
// path ends there). Greedy with one back-track point, so that no pattern of a hostile file costs
// more than length times length.
bool patternMatches(std::string pattern, const std::string &path)
{
    if (!pattern.empty() && pattern.back() == '$')
        pattern.pop_back();
    else
        pattern += '*';
    size_t p = 0, s = 0, star = std::string::npos, mark = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p, ++s;
        } else if (star != std::string::npos) {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool namesUs(const std::string &agent)
{
    return mv::startsWith(mv::lowerCase(agent), RobotsRules::Agent);
}

} // namespace

RobotsRules RobotsRules::parse(const std::string &text)
{
    // Every group is read; the rules of ours and of "*" are kept apart until the end.
    std::vector<Rule> ours, anyone;
    bool sawOurs = false;
    bool groupOurs = false, groupAnyone = false;
    bool inAgents = false; // the last line was a User-agent line: the group's agents continue
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        line = line.substr(0, line.find('#'));
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = mv::lowerCase(mv::trim(line.substr(0, colon)));
        const std::string value = mv::trim(line.substr(colon + 1));
        if (key == "user-agent") {
            if (!inAgents)
                groupOurs = groupAnyone = false;
            inAgents = true;
            if (namesUs(value))
                groupOurs = sawOurs = true;
            else if (value == "*")
                groupAnyone = true;
            continue;
        }
        const bool allow = key == "allow";
        if (!allow && key != "disallow") {
            continue; // Sitemap, Crawl-delay and the like: not rules of a group
        }
        inAgents = false;
        if (value.empty())
            continue; // "Disallow:" with nothing refuses nothing
        const Rule rule{value[0] == '/' || value[0] == '*' ? value : "/" + value, allow};
        if (groupOurs)
            ours.push_back(rule);
        if (groupAnyone)
            anyone.push_back(rule);
    }
    RobotsRules rules;
    rules.m_rules = sawOurs ? ours : anyone;
    return rules;
}

bool RobotsRules::allows(const std::string &pathAndQuery) const
{
    if (pathAndQuery == "/robots.txt")
        return true;
    size_t best = 0;
    bool allowed = true, matched = false;
    for (const Rule &rule : m_rules) {
        if (!patternMatches(rule.pattern, pathAndQuery))
            continue;
        const size_t length = rule.pattern.size();
        if (!matched || length > best || (length == best && rule.allow)) {
            best = length;
            allowed = rule.allow;
            matched = true;
        }
    }
    return allowed;
}

} // namespace mv
