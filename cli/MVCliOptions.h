// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/MVResult.h"

namespace mv::cli
{

// The exit statuses of movrel-cli, as its help text lists them.
enum ExitCode : int {
    ExitCompleted = 0,    // the run completed and no URL failed
    ExitFailedUrls = 1,   // the run completed and some URLs failed
    ExitBadArguments = 2, // bad arguments, or an address that is refused
    ExitCannotRun = 3,    // the run could not be made (task file missing, folder not writable, ...)
    ExitStopped = 130,    // stopped by the person (Ctrl-C, SIGINT or SIGTERM)
};

enum class Command { None, Help, Version, SelfTest, Get, Run };

// What the command line asked for. Unset optional fields leave the profile's or the settings'
// own value.
struct Options {
    Command command = Command::None;
    std::string url;      // get
    std::string taskFile; // run
    std::string runMode;  // run: restart|resume|update|recover; empty: resume when a URL list exists
    std::string toDir;    // get: intranet mode into this folder
    std::string profile;
    std::optional<int> depth;
    std::optional<int> pageLocation, resourceLocation;
    std::optional<std::vector<std::string>> fileTypes; // empty vector: every type
    std::vector<std::string> includeRules, excludeRules;
    std::optional<int> aggressive;
    std::optional<int> connections, priority;
    std::optional<std::string> user;
    std::optional<std::string> proxyHost, proxyPort;
    std::optional<std::string> userAgent;
    bool map = false;
    std::string name, category;
    bool paced = false;
    bool classic = false;              // get: the classic rules exactly ("Modern Web" off)
    std::optional<std::string> caFile; // the private CA of HTTPS fetches, for this process
    bool yes = false;
    bool newTask = false; // get: another task even when one copies this URL into this place
    // Stored in the task, so that later runs and the scheduler keep them: seconds without
    // progress before a fetch fails, and the most bytes a second the run may receive.
    std::optional<int> timeOut;
    std::optional<int64_t> limitRate;
    // Also stored in the task: the wait between the requests of one connection (milliseconds)
    // and whether it varies, the tries of a request in all, header lines for the start URL's
    // site ("Name: value"; given ones replace the task's), the cookie files (absolute paths),
    // and whether robots.txt is read (with the "Modern Web" rules).
    std::optional<int> waitMs;
    bool randomWait = false;
    std::optional<int> tries;
    std::vector<std::string> headers;
    std::optional<std::string> loadCookies, saveCookies;
    std::optional<bool> robots;
    // Output: errors only, or a line per file fetched; the log file that gets those lines
    // and the summary (appended).
    bool quiet = false, verbose = false;
    std::string logFile;
    // The banner block of classic copies for this run: on, off, or the setting's value.
    std::optional<bool> noAds;
};

// Reads the arguments after the program name. A failure names what is wrong.
mv::Result<Options> parseArguments(const std::vector<std::string> &args);

// The --help text, with the commands, the options and the exit statuses.
std::string helpText();

} // namespace mv::cli
