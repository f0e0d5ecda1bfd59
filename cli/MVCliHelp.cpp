// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// Each command's own usage is cut from the one help text, so the two never disagree.
#include "cli/MVCliHelp.h"

#include <algorithm>

#include "cli/MVCliOptions.h"
#include "cli/MVCliTasks.h"
#include "cli/MVCliZip.h"
#include "platform/MVText.h"

namespace mv::cli
{

namespace
{

bool asksForHelp(const std::string &word)
{
    return word == "--help" || word == "-h";
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The entry of one command in a list of "  movrel-cli NAME ..." entries: its first line and the
// lines that continue it (up to the next entry or a line that is not indented as a
// continuation).
std::string entryOf(const std::string &list, const std::string &synopsisStart)
{
    std::string entry;
    bool inside = false;
    for (const std::string &line : linesOf(list)) {
        const bool startsEntry = mv::startsWith(line, "  movrel-cli ");
        if (startsEntry)
            inside = mv::startsWith(line + " ", synopsisStart + " ");
        else if (inside && !mv::startsWith(line, "     "))
            inside = false;
        if (inside)
            entry += line + "\n";
    }
    return entry;
}

// The part of text from the line that begins with `from` up to (not including) the line that
// begins with `to` (or the end).
std::string sectionOf(const std::string &text, const std::string &from, const std::string &to)
{
    std::string section;
    bool inside = false;
    for (const std::string &line : linesOf(text)) {
        if (mv::startsWith(line, from))
            inside = true;
        else if (inside && !to.empty() && mv::startsWith(line, to))
            break;
        if (inside)
            section += line + "\n";
    }
    while (mv::endsWith(section, "\n\n"))
        section.pop_back(); // a section ends with its last line, not with the blank before the next
    return section;
}

std::string taskNote()
{
    return sectionOf(taskCommandsHelp(), "  TASK is", "");
}

std::string exitStatuses()
{
    return sectionOf(helpText(), "Exit status:", "Environment:");
}

} // namespace

std::optional<std::string> commandUsage(const std::vector<std::string> &args)
{
    if (args.size() < 2 || asksForHelp(args[0]))
        return std::nullopt;
    const std::string &command = args[0];
    const bool zip = command == "zip";
    // "zip SUB --help" names a subcommand; "zip --help" the zip commands as a whole.
    const std::string sub = zip && !asksForHelp(args[1]) ? args[1] : std::string();
    if (std::none_of(args.begin() + 1, args.end(), asksForHelp))
        return std::nullopt;

    const std::string help = helpText();
    if (command == "get")
        return "Usage:\n" + entryOf(help, "  movrel-cli get") + "\n" + sectionOf(help, "Options of get:", "Exit status:")
               + "\n" + exitStatuses();
    if (command == "run")
        return "Usage:\n" + entryOf(help, "  movrel-cli run") + taskNote() + "\n"
               + sectionOf(help, "Options of get and run:", "Without --to") + "\n" + exitStatuses();
    if (zip) {
        const std::string zips = zipCommandsHelp();
        if (sub.empty())
            return "Usage:\n" + zips;
        std::string entry = entryOf(zips, "  movrel-cli zip " + sub);
        if (entry.empty())
            return std::nullopt; // the zip command says what is wrong with the name
        // The exit statuses of the zip commands close the list, as a continuation of its last entry.
        const std::string exits = sectionOf(zips, "                                           (zip exits", "");
        if (const size_t at = entry.find(exits); !exits.empty() && at != std::string::npos)
            entry.erase(at);
        return "Usage:\n" + entry + exits;
    }
    const std::string entry = entryOf(taskCommandsHelp(), "  movrel-cli " + command);
    if (entry.empty())
        return std::nullopt;
    return "Usage:\n" + entry + taskNote() + "\n" + exitStatuses();
}

} // namespace mv::cli
