// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <vector>

namespace mv
{

// The rules a site's robots.txt sets for us. The groups that name our agent ("Movrel", letter
// case ignored, also as the start of a longer token such as "Movrel/2") apply; without such a
// group the groups for "*"; without either everything is allowed. Among the Allow and Disallow
// rules that match a path the longest wins, Allow on a tie; "*" in a rule stands for any
// characters and a final "$" anchors it at the end of the path. An empty Disallow allows all.
class RobotsRules
{
public:
    static constexpr const char *Agent = "movrel";
    static constexpr const char *RefusedText = "Refused by robots.txt";

    RobotsRules() = default; // allows everything
    static RobotsRules parse(const std::string &text);

    // `pathAndQuery` as the request sends it ("/a/b?x=1").
    bool allows(const std::string &pathAndQuery) const;
    bool allowsEverything() const { return m_rules.empty(); }

private:
    struct Rule {
        std::string pattern;
        bool allow = false;
    };
    std::vector<Rule> m_rules;
};

} // namespace mv
