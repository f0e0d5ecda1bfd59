// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVRequestExtras.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <QLoggingCategory>

#include "core/TMVTask.h"
#include "engine/MVCookies.h"
#include "engine/MVRobots.h"
#include "engine/hmHTTPClient.h"
#include "platform/MVText.h"

#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace mv::requestExtras
{

namespace
{

using Clock = std::chrono::steady_clock;

int64_t unixNow()
{
    return int64_t(std::time(nullptr));
}

std::string headerName(const std::string &line)
{
    return mv::trim(line.substr(0, line.find(':')));
}

// Largest robots.txt read; the rest of a larger one is not looked at.
constexpr int64_t MaxRobotsBytes = 512 * 1024;

// The extras of one run of a task.
struct Run {
    double runStart = 0; // the run they belong to
    std::string startUrl, startOrigin;
    std::vector<std::string> headers; // for the start URL's site only
    int waitMs = 0;
    bool randomWait = false;
    int tries = 1;

    std::mutex mutex;                                            // guards everything below
    std::map<const HttpClient *, Clock::time_point> lastRequest; // when each connection's last request ended
    bool cookies = false;
    CookieJar jar;
    std::string saveCookies;
    bool robots = false;
    std::map<std::string, std::optional<RobotsRules>> robotsOf; // by origin; empty while being read
    std::condition_variable robotsRead;

    void saveJar()
    {
        if (saveCookies.empty())
            return;
        if (const Status saved = jar.saveFile(saveCookies, unixNow()); !saved)
            qCWarning(lcHttp) << saved.error().c_str();
    }
};

std::mutex g_runsMutex;
std::map<const TMVTask *, std::shared_ptr<Run>> g_runs;

std::shared_ptr<Run> runOf(const TMVTask *task)
{
    std::lock_guard lock(g_runsMutex);
    auto it = g_runs.find(task);
    return it == g_runs.end() ? nullptr : it->second;
}

std::string originOf(const std::string &url)
{
    UrlParts u;
    return splitUrl(url, u) ? u.origin() : std::string();
}

// Waits `ms` unless the fetch is cancelled meanwhile; false when it was.
bool waitUnlessCanceled(const HttpClient &http, int64_t ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (http.Canceled())
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(50), until - Clock::now()));
    }
    return !http.Canceled();
}

// The wait before this connection's next request: the task's wait after the end of its last
// one, or 0.5 to 1.5 times it at random (as wget's --random-wait).
bool pace(Run &run, const HttpClient &http)
{
    if (run.waitMs <= 0)
        return true;
    Clock::time_point last;
    {
        std::lock_guard lock(run.mutex);
        auto it = run.lastRequest.find(&http);
        if (it == run.lastRequest.end())
            return true;
        last = it->second;
    }
    int64_t ms = run.waitMs;
    if (run.randomWait) {
        thread_local std::mt19937 random{std::random_device{}()};
        ms = std::uniform_int_distribution<int64_t>(run.waitMs / 2, run.waitMs + run.waitMs / 2)(random);
    }
    const auto due = last + std::chrono::milliseconds(ms);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    return left <= 0 || waitUnlessCanceled(http, left);
}

void requestEnded(Run &run, const HttpClient &http)
{
    if (run.waitMs <= 0)
        return;
    std::lock_guard lock(run.mutex);
    run.lastRequest[&http] = Clock::now();
}

// The lines this request gets: the person's headers on the start URL's site, and the cookies
// that name its host and path (joined to a Cookie line of the person's own).
std::vector<std::string> extraLinesFor(Run &run, const std::string &url)
{
    std::vector<std::string> lines;
    if (!run.headers.empty() && originOf(url) == run.startOrigin)
        lines = run.headers;
    if (run.cookies) {
        std::string cookies;
        {
            std::lock_guard lock(run.mutex);
            cookies = run.jar.headerFor(url, unixNow());
        }
        if (!cookies.empty()) {
            auto own = std::find_if(
                lines.begin(), lines.end(), [](const std::string &l) { return mv::sameText(headerName(l), "Cookie"); });
            if (own != lines.end())
                *own += "; " + cookies;
            else
                lines.push_back("Cookie: " + cookies);
        }
    }
    return lines;
}

void takeCookies(Run &run, const HttpClient &http)
{
    if (!run.cookies)
        return;
    bool changed = false;
    std::lock_guard lock(run.mutex);
    for (const std::string &line : http.Headers)
        if (mv::startsWithNoCase(line, "Set-Cookie:"))
            changed |= run.jar.setFromHeader(http.URL(), line.substr(11), unixNow());
    // Kept up to date on disk, so that a run that is stopped leaves its cookies too.
    if (changed)
        run.saveJar();
}

std::string statusCodeOf(const std::vector<std::string> &headers)
{
    if (headers.empty())
        return {};
    const std::string &status = headers.front();
    const size_t blank = status.find(' ');
    return blank == std::string::npos ? std::string() : status.substr(blank + 1, 3);
}

std::string locationOf(const std::vector<std::string> &headers)
{
    for (const std::string &line : headers)
        if (mv::startsWithNoCase(line, "Location:"))
            return mv::trim(line.substr(9));
    return {};
}

std::string readAndRemove(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the robots.txt of a site with a client of its own, set up as the connection's (proxy,
// TLS, user agent, time-out) and sending the run's headers and cookies as any request does, so
// that the connection's client and its fetch stay exactly as they were; a Stop of the fetch
// cancels the read too. A missing robots.txt (4xx) allows everything. So does one that cannot
// be read (5xx, no server, a time-out, a broken answer): a copy that stops for a server's bad
// moment helps nobody, and a site that cannot serve its robots.txt will mostly fail the copy's
// own requests as well.
RobotsRules fetchRobots(Run &run, const HttpClient &connection, const std::string &siteRoot)
{
    static std::atomic<int> counter{0};
    HttpClient http;
    http.AllowHttps = connection.AllowHttps;
    http.CAFile = connection.CAFile;
    (void)http.SetProxy(connection.Proxy());
    http.ProxyUserName = connection.ProxyUserName;
    http.ProxyPassword = connection.ProxyPassword;
    http.UserAgent = connection.UserAgent;
    http.TimeOut = connection.TimeOut;
    http.MinimumRate = connection.MinimumRate;
    http.BodyLimit = MaxRobotsBytes;
    http.SetDeadline(int64_t(std::max(1, connection.TimeOut)) * 2);
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            if (connection.Canceled())
                http.Cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::error_code ec;
    const std::string temp =
        (std::filesystem::temp_directory_path(ec)
         / ("movrel-robots-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".txt"))
            .string();
    RobotsRules rules;
    std::string target = siteRoot + "/robots.txt";
    for (int hop = 0; hop <= 5; ++hop) {
        if (!http.SetURL(target) || !http.Body.Open(temp, 0))
            break;
        http.ExtraHeaders = extraLinesFor(run, target);
        const Status got = http.Get("", "");
        takeCookies(run, http);
        const std::string code = statusCodeOf(http.Headers);
        if (got && mv::startsWith(code, "2")) {
            (void)http.Body.Commit();
            rules = RobotsRules::parse(readAndRemove(temp));
            std::filesystem::remove(temp, ec);
            break;
        }
        http.Body.Clear();
        const std::string location = locationOf(http.Headers);
        if (!got || !mv::startsWith(code, "3") || location.empty())
            break;
        // A redirection is followed (http to https, another host): its rules are this site's.
        UrlParts here, next;
        if (location[0] == '/' && (location.size() < 2 || location[1] != '/') && splitUrl(target, here))
            target = here.siteRoot() + location;
        else if (splitUrl(location, next))
            target = location;
        else
            break;
    }
    http.Body.Clear();
    done = true;
    watcher.join();
    return rules;
}

// Whether robots.txt lets the request go; reads it first when this is the run's first request
// to its site. Other connections to the same site wait for that read. The start URL itself is
// what the person asked for, and goes (as with wget); its site's robots.txt is read first all
// the same.
bool robotsAllow(Run &run, HttpClient &http)
{
    UrlParts u;
    if (!run.robots || !splitUrl(http.URL(), u))
        return true;
    const bool exempt = mv::sameText(http.URL(), run.startUrl);
    const std::string origin = u.origin();
    std::unique_lock lock(run.mutex);
    for (;;) {
        auto it = run.robotsOf.find(origin);
        if (it == run.robotsOf.end())
            break;
        if (it->second)
            return exempt || it->second->allows(u.pathAndQuery);
        if (http.Canceled())
            return true; // the request fails as cancelled
        run.robotsRead.wait_for(lock, std::chrono::milliseconds(100));
    }
    run.robotsOf.emplace(origin, std::nullopt);
    lock.unlock();
    if (!pace(run, http)) {
        lock.lock();
        run.robotsOf.erase(origin);
        run.robotsRead.notify_all();
        return true;
    }
    const RobotsRules rules = fetchRobots(run, http, u.siteRoot());
    requestEnded(run, http);
    lock.lock();
    if (http.Canceled())
        run.robotsOf.erase(origin); // read again by the next request to the site
    else
        run.robotsOf[origin] = rules;
    run.robotsRead.notify_all();
    return exempt || rules.allows(u.pathAndQuery);
}

} // namespace

int backOffSeconds(int attempt)
{
    return std::min(MaxBackOffSeconds, 1 << std::clamp(attempt - 1, 0, 4));
}

bool worthAnotherTry(const HttpClient &http, const Status &failure)
{
    // Once a line of an answer arrived the server has spoken: its answer stands.
    if (failure || http.Canceled() || http.ProtocolFailure || http.WriteError != 0 || http.Body.Received() > 0
        || !http.Headers.empty())
        return false;
    const std::string &text = failure.error();
    return text.find("Connection refused") != std::string::npos || text.find("Connection reset") != std::string::npos
           || text.find("connection abort") != std::string::npos || text.find("timed out") != std::string::npos
           || text == "Connection closed without an answer";
}

void prepare(const TMVTask &task)
{
    const bool robots = task.Profile.ModernWeb && !task.NoRobots;
    const bool cookies = !task.LoadCookies.empty() || !task.SaveCookies.empty();
    const bool any = robots || cookies || task.WaitMs > 0 || task.Tries > 1 || !task.Headers.empty();
    std::lock_guard lock(g_runsMutex);
    auto it = g_runs.find(&task);
    if (!any) {
        if (it != g_runs.end())
            g_runs.erase(it);
        return;
    }
    if (it != g_runs.end() && it->second->runStart == task.RunStart.Value)
        return;
    auto run = std::make_shared<Run>();
    run->runStart = task.RunStart.Value;
    run->startUrl = task.URL;
    run->startOrigin = originOf(task.URL);
    run->headers = task.Headers;
    run->waitMs = task.WaitMs;
    run->randomWait = task.RandomWait;
    run->tries = std::max(1, task.Tries);
    run->robots = robots;
    run->cookies = cookies;
    run->saveCookies = task.SaveCookies;
    if (!task.LoadCookies.empty()) {
        int skipped = 0;
        auto loaded = CookieJar::loadFile(task.LoadCookies, unixNow(), &skipped);
        if (loaded)
            run->jar = std::move(loaded).value();
        else
            qCWarning(lcHttp) << loaded.error().c_str();
        if (skipped > 0)
            qCWarning(lcHttp) << skipped << "malformed lines skipped in" << task.LoadCookies.c_str();
    }
    run->saveJar();
    g_runs[&task] = std::move(run);
}

Status send(HttpClient &http, const TMVTask *task, const std::function<Status()> &request)
{
    const std::shared_ptr<Run> run = runOf(task);
    if (!run)
        return request();
    // Only the last try's failure is reported: the slot takes a reported error for the end of
    // its fetch.
    auto reportError = std::move(http.OnError);
    std::string lastError;
    http.OnError = [&lastError](const std::string &message) { lastError = message; };
    auto finish = [&](Status result) {
        http.OnError = std::move(reportError);
        http.ExtraHeaders.clear();
        if (!result && http.OnError)
            http.OnError(result.error());
        return result;
    };
    if (!robotsAllow(*run, http)) {
        http.Headers.clear();
        http.WriteError = 0;
        http.ProtocolFailure = true; // an answer of the rules, not of the network
        return finish(Status::fail(RobotsRules::RefusedText));
    }
    for (int attempt = 1;; ++attempt) {
        if (!pace(*run, http))
            return finish(Status::fail("Operation has been canceled"));
        http.ExtraHeaders = extraLinesFor(*run, http.URL());
        Status result = request();
        requestEnded(*run, http);
        takeCookies(*run, http);
        if (result || attempt >= run->tries || !worthAnotherTry(http, result))
            return finish(std::move(result));
        qCInfo(lcHttp) << "try" << attempt + 1 << "of" << http.URL().c_str() << "after:" << result.error().c_str();
        if (!waitUnlessCanceled(http, int64_t(backOffSeconds(attempt)) * 1000))
            return finish(std::move(result));
    }
}

void finishRun(const TMVTask *task)
{
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(g_runsMutex);
        auto it = g_runs.find(task);
        if (it == g_runs.end())
            return;
        run = std::move(it->second);
        g_runs.erase(it);
    }
    std::lock_guard lock(run->mutex);
    run->saveJar();
}

void mergeHeaderLines(std::vector<std::string> &lines, const std::vector<std::string> &extra)
{
    for (const std::string &line : extra) {
        const std::string name = headerName(line);
        auto same = std::find_if(
            lines.begin(), lines.end(), [&](const std::string &l) { return mv::sameText(headerName(l), name); });
        if (same != lines.end()) {
            *same = line;
            continue;
        }
        auto closing = std::find_if(
            lines.begin(), lines.end(), [](const std::string &l) { return mv::sameText(headerName(l), "Connection"); });
        lines.insert(closing, line);
    }
}

std::vector<std::string> withExtraLines(std::vector<std::string> lines, const std::vector<std::string> &extra)
{
    mergeHeaderLines(lines, extra);
    return lines;
}

std::string headerLineProblem(const std::string &line)
{
    if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos)
        return "a header must be one line";
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return "a header is \"Name: value\"";
    const std::string name = line.substr(0, colon);
    static const std::string tokenMarks = "!#$%&'*+-.^_`|~";
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
            return !std::isalnum(static_cast<unsigned char>(c)) && tokenMarks.find(c) == std::string::npos;
        }))
        return "the name of a header is letters, digits and -";
    if (mv::trim(line.substr(colon + 1)).empty())
        return "a header needs a value";
    return {};
}

} // namespace mv::requestExtras
