// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/MVResult.h"

class TMVTask;

namespace mv
{

class HttpClient;

// What a run adds to the plain requests of its fetches, as its task asks for it: a wait between
// the requests of one connection, retries of requests that found no server or lost it, the
// person's own header lines for the start URL's site, cookies, and the site's robots.txt.
// A task that asks for none of these gets none of it: its requests stay exactly as they were.
//
// The extras of a run are made on the main thread when its first item starts (`prepare`), used
// by the fetch workers of every slot (`send`), and closed when the run completes (`finishRun`),
// which writes the cookie file.
namespace requestExtras
{

// Main thread, when a slot starts an item of `task`: makes the extras of its run (again for a
// new run of the same task).
void prepare(const TMVTask &task);

// Fetch worker: sends one request of a fetch of `task` with `http` (`request` calls Head or
// Get) and the run's extras. Without extras this is `request()` alone.
Status send(HttpClient &http, const TMVTask *task, const std::function<Status()> &request);

// Main thread, at the end of a run: writes the cookie file and forgets the run's extras.
void finishRun(const TMVTask *task);

// Request building: the lines of `extra` replace the built lines of the same header name
// (letter case ignored) where they stand, the others go before the closing "Connection:" line.
void mergeHeaderLines(std::vector<std::string> &lines, const std::vector<std::string> &extra);
std::vector<std::string> withExtraLines(std::vector<std::string> lines, const std::vector<std::string> &extra);

// Why a "Name: value" line cannot be sent as given (a line break, no colon, a name that is no
// header name, no value); empty when it can.
std::string headerLineProblem(const std::string &line);

// The longest back-off between two tries of a request, in seconds.
constexpr int MaxBackOffSeconds = 10;
// The wait before try `attempt` + 1 (attempt 1, 2, ...): 1, 2, 4, 8, then 10 seconds.
int backOffSeconds(int attempt);
// Whether a failed request is worth another try: the server refused the connection, reset it
// or did not answer in time, before any line of an answer arrived. An HTTP answer (404 or any other)
// is never a failure of the request, so it is never tried again.
bool worthAnotherTry(const HttpClient &http, const Status &failure);

} // namespace requestExtras
} // namespace mv
