// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/MVUrlCheck.h"
#include "platform/MVResult.h"

class TMVProfile;
class TMVTask;

// Checks an address typed or dropped by the person and completes it in place: "\" becomes "/",
// a missing scheme is added, a directory without a final "/" gets one and "&amp;" becomes "&".
// Only "http://" addresses (and "https://" when the options allow it) with a well-formed host
// and port and no blanks pass (mv::urlProblem); a refused one gives the error box "Invalid URL.".
bool ValidateURL(std::string &url, const mv::UrlCheckOptions &options = {});
// The check for a "Modern Web" task: "https://" addresses pass as well (scheme in lower case).
bool ValidateModernURL(std::string &url);

// Where a quick task goes, beyond what the main window's commands give: the command line names
// the category, the task and the folder itself. Empty fields take the program's defaults.
struct TQuickTaskPlace {
    std::string category;      // empty: the setting "Last Category"
    std::string name;          // empty: the site name of the URL
    std::string intranetRoot;  // intranet mode; empty: the Local Intranet Folder
    std::string targetArchive; // Movrel mode: the archive selected in the zip tree, if any
    // The task's "Modern Web" switch: unset keeps the profile's own, true or false sets it.
    std::optional<bool> modernWeb;
};

// Sets up a new task for a URL as the GO and Map buttons, the New commands and the drop paths
// do: named after the site and made unique in its category, the URL, the mode, the profile
// (loaded from its file, or "Custom" with the profile file's defaults) and the destination.
// Returns nullptr when a named profile is given and the URL is refused. The task is neither
// scheduled nor saved: ScheduleQuickTask does that once the caller has applied its own changes.
std::unique_ptr<TMVTask> CreateQuickTask(
    const std::string &url, const std::string &profileName, bool map, bool intranet, const TQuickTaskPlace &place = {});

// Schedules the task "Now" with the status "Scheduled" and saves it, so that the scheduler's
// next check (or the command line at once) starts it.
// A task file that does not exist yet is claimed first (ReserveQuickTaskFile).
mv::Status ScheduleQuickTask(TMVTask &task);

// Claims a new task's file by exclusive create; when another program took the name meanwhile
// the task (and an archive named after it) moves on to the next free name.
mv::Status ReserveQuickTaskFile(TMVTask &task);

namespace mv
{
// The profile choice that means "no profile file": the rules are the task's own.
inline constexpr const char *CustomProfileName = "Custom";
// The path of a named profile's file.
std::string profileFilePath(const std::string &profileName);
// Sets the defaults of the profile file's key table on a profile (the rules of "Custom").
void applyProfileFileDefaults(TMVProfile &profile);
} // namespace mv
