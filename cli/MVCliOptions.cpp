// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "cli/MVCliOptions.h"

#include <functional>

#include "cli/MVCliTasks.h"
#include "cli/MVCliZip.h"
#include "core/TMVTask.h"
#include "engine/MVRequestExtras.h"
#include "platform/MVText.h"

namespace mv::cli
{

namespace
{

using Fail = mv::Result<Options>;
// Applies one option's value; returns an error message, empty when the value is good.
using Apply = std::function<std::string(Options &, const std::string &)>;

// One row of the option table that drives parseArguments. The parser itself knows only the general
// shape of an option: it looks the name up, checks the two flags, finds the value and hands it to
// apply, which checks the value and stores it in Options. A new option therefore needs a row here
// and a field in Options, but usually no change to the parsing loop.
struct OptionDef {
    // Spelled with its leading dashes. It is compared after a short form has been replaced and an
    // "=value" part cut off.
    const char *name;
    // When false, apply is called with an empty string, and "--name=value" is refused before it
    // gets that far.
    bool takesValue;
    bool getOnly; // only for "get" (the others also shape a "run")
    // Must return an empty string on success; a returned text ends the parsing and becomes the
    // error message.
    Apply apply;
};

// Both bounds are allowed values. On failure out is left as it was, so an optional that still
// holds nothing goes on meaning "not given" to the code that applies the options.
std::string parseNumber(const std::string &text, int low, int high, std::optional<int> &out, const char *what)
{
    int64_t n = 0;
    // The range is checked on the 64-bit number, before the cast to int. A value such as
    // 5000000000 is thus refused instead of being squeezed into a wrong int.
    if (!mv::tryParseInt64(text, n) || n < low || n > high)
        return std::string(what) + " must be a number from " + std::to_string(low) + " to " + std::to_string(high)
               + ": " + text;
    out = int(n);
    return {};
}

// A rate as wget takes it: bytes a second, or with k or m for KiB and MiB ("200k"); 0 lifts the cap.
std::string parseRate(const std::string &text, Options &o)
{
    std::string digits = text;
    int64_t unit = 1;
    if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'K'))
        unit = 1024, digits.pop_back();
    else if (!digits.empty() && (digits.back() == 'm' || digits.back() == 'M'))
        unit = 1024 * 1024, digits.pop_back();
    int64_t n = 0;
    // The ceiling is 2^40 bytes a second. Dividing it by the unit, instead of multiplying n first,
    // keeps n * unit from overflowing: with "m" the largest n is 1048576. "200k" passes with n =
    // 200 and is stored as 204800.
    if (!mv::tryParseInt64(digits, n) || n < 0 || n > (int64_t(1) << 40) / unit)
        return "--limit-rate takes bytes a second, or a number with k or m (such as 200k): " + text;
    o.limitRate = n * unit;
    return {};
}

// Seconds as wget takes them for --wait: a whole number or one with a fraction ("0.5").
std::string parseWait(const std::string &text, Options &o)
{
    // Without a dot, find gives npos and substr(0, npos) is the whole text. The part on either
    // side of the dot may be missing, but not both: ".5" and "2." are accepted, "." is not.
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    int64_t seconds = 0;
    // The fraction is checked digit by digit instead of being parsed as a number, because its
    // leading zeros count and a sign in it must be refused. An empty fraction passes.
    const bool digitsOnly = fraction.find_first_not_of("0123456789") == std::string::npos;
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !mv::tryParseInt64(whole, seconds)) || !digitsOnly
        || seconds < 0 || seconds > 3600 || (dot != std::string::npos && fraction.empty() && whole.empty()))
        return "--wait takes seconds from 0 to 3600, such as 2 or 0.5: " + text;
    // Padded or cut to exactly three digits, which makes it milliseconds: "0.5" gives "500", and
    // "1.2345" gives "234", so 1234 ms in all. As only digits are left here, and always three of
    // them, stoi can neither throw nor overflow.
    fraction = (fraction + "000").substr(0, 3);
    const int64_t ms = seconds * 1000 + std::stoi(fraction);
    // The check on seconds alone lets 3600 through with any fraction. "3600.5" becomes 3600500 ms
    // and is caught here.
    if (ms > 3600 * 1000)
        return "--wait takes seconds from 0 to 3600, such as 2 or 0.5: " + text;
    o.waitMs = int(ms);
    return {};
}

std::string parseHeader(const std::string &text, Options &o)
{
    if (const std::string problem = mv::requestExtras::headerLineProblem(text); !problem.empty())
        return "--header takes \"Name: value\" (" + problem + "): " + text;
    // Split at the first colon, so the value may hold colons of its own. The line is stored in one
    // form, with a colon and a single space: "X-Part:a:b" becomes "X-Part: a:b". Repeated options
    // add to the list in the order given.
    const size_t colon = text.find(':');
    o.headers.push_back(text.substr(0, colon) + ": " + mv::trim(text.substr(colon + 1)));
    return {};
}

// dir|site|anywhere: the profile's location values 0, 1, 2.
std::string parseLocation(const std::string &text, std::optional<int> &out, const char *what)
{
    static const char *const words[] = {"dir", "site", "anywhere"};
    for (int i = 0; i < 3; ++i)
        if (mv::sameText(text, words[i])) {
            // The index of the word is the value stored, so the order of the words array must not
            // change: "site" gives 1.
            out = i;
            return {};
        }
    return std::string(what) + " must be dir, site or anywhere: " + text;
}

std::string parseTypes(const std::string &text, Options &o)
{
    if (mv::sameText(text, "all")) {
        // An empty list is not the same as no value. applyProfileOptions replaces the profile's
        // types whenever the optional holds something, so "all" clears the profile's list, while
        // leaving --types out keeps it.
        o.fileTypes = std::vector<std::string>{};
        return {};
    }
    std::vector<std::string> types;
    size_t from = 0;
    // The "<=" gives the loop one more pass when the text ends with a comma. In ".htm," the second
    // item starts at 5, the size of the text; it comes out empty and is refused below instead of
    // being dropped without a word.
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos)
            comma = text.size();
        std::string type = mv::trim(text.substr(from, comma - from));
        // The dot may be left out: "gif" is stored as ".gif".
        if (!type.empty() && type[0] != '.')
            type.insert(0, ".");
        // A size below two catches both an empty item and a lone dot. One bad item refuses the
        // whole list, and o.fileTypes is not touched.
        if (type.size() < 2 || type.find_first_of(" ;\"") != std::string::npos)
            return "--types takes extensions such as .htm,.gif (or all): " + text;
        types.push_back(type);
        // For the last item comma equals the text's size, so from moves one past it and the loop
        // ends.
        from = comma + 1;
    }
    o.fileTypes = types;
    return {};
}

std::string parseRule(const std::string &text, std::vector<std::string> &rules, const char *what)
{
    // Trimming serves this test only; the rule is stored as typed, spaces included.
    if (mv::trim(text).empty())
        return std::string(what) + " needs a rule";
    rules.push_back(text);
    return {};
}

std::string parseProxy(const std::string &text, Options &o)
{
    // The last colon separates the port, so a host that holds colons itself stays whole:
    // "[::1]:8080" gives the host "[::1]" and the port "8080". A colon at position 0 means there
    // is no host.
    const size_t colon = text.rfind(':');
    int64_t port = 0;
    if (colon == std::string::npos || colon == 0 || !mv::tryParseInt64(text.substr(colon + 1), port) || port < 1
        || port > 65535)
        return "--proxy takes HOST:PORT: " + text;
    o.proxyHost = text.substr(0, colon);
    // The port is kept as text, the form the settings take it in; the parsed number served only
    // for the range check. Host and port are set together, and applyProcessSettings relies on that
    // when it reads the port after testing only the host.
    o.proxyPort = text.substr(colon + 1);
    return {};
}

// A task or category name becomes a file or folder name.
std::string parseFileName(const std::string &text, std::string &out, const char *what)
{
    // "." and ".." hold none of the listed characters but name folders, so they are refused
    // separately. Without the separators a name cannot lead to another folder.
    if (text.empty() || text == "." || text == ".." || text.find_first_of("\\/:*?\"<>|") != std::string::npos)
        return std::string(what) + " may not be empty nor hold any of \\/:*?\"<>|: " + text;
    out = text;
    return {};
}

// Built once, on the first call, and never changed afterwards, so the pointers that findOption
// returns into it stay valid. Each row gives the name, takesValue, getOnly and apply, in that
// order. The two flags are both plain bools, so swapping them still compiles.
const std::vector<OptionDef> &optionTable()
{
    static const std::vector<OptionDef> table = {
        {"--to",
         true,
         true,
         [](Options &o, const std::string &v) {
             // The comma expression stores the folder and then yields the empty string that stands
             // for success. That std::string also gives the whole conditional its type, so the
             // error literal is converted to match. Other rows use the same pattern.
             return v.empty() ? "--to needs a folder" : (o.toDir = v, std::string());
         }},
        {"--profile",
         true,
         true,
         [](Options &o, const std::string &v) { return parseFileName(v, o.profile, "--profile"); }},
        {"--depth",
         true,
         true,
         [](Options &o, const std::string &v) {
             if (mv::sameText(v, "all")) {
                 // Stands for no limit. It cannot be typed as a number, because parseNumber
                 // accepts nothing below 0 here.
                 o.depth = -1;
                 return std::string();
             }
             return parseNumber(v, 0, 1000000, o.depth, "--depth (or all)");
         }},
        {"--pages",
         true,
         true,
         [](Options &o, const std::string &v) { return parseLocation(v, o.pageLocation, "--pages"); }},
        {"--resources",
         true,
         true,
         [](Options &o, const std::string &v) { return parseLocation(v, o.resourceLocation, "--resources"); }},
        {"--types", true, true, [](Options &o, const std::string &v) { return parseTypes(v, o); }},
        {"--include",
         true,
         true,
         [](Options &o, const std::string &v) { return parseRule(v, o.includeRules, "--include"); }},
        {"--exclude",
         true,
         true,
         [](Options &o, const std::string &v) { return parseRule(v, o.excludeRules, "--exclude"); }},
        {"--aggressive",
         true,
         true,
         [](Options &o, const std::string &v) {
             static const char *const words[] = {"off", "script", "page"};
             for (int i = 0; i < 3; ++i)
                 if (mv::sameText(v, words[i])) {
                     // The index is what the profile stores: off is 0, script 1 and page 2. The
                     // order of the words is therefore part of the meaning.
                     o.aggressive = i;
                     return std::string();
                 }
             return "--aggressive must be off, script or page: " + v;
         }},
        {"--connections",
         true,
         false,
         [](Options &o, const std::string &v) { return parseNumber(v, 1, 16, o.connections, "--connections"); }},
        {"--priority",
         true,
         false,
         [](Options &o, const std::string &v) { return parseNumber(v, 0, 10, o.priority, "--priority"); }},
        {"--user",
         true,
         true,
         [](Options &o, const std::string &v) {
             return v.empty() ? "--user needs a name" : (o.user = v, std::string());
         }},
        {"--proxy", true, false, [](Options &o, const std::string &v) { return parseProxy(v, o); }},
        {"--user-agent",
         true,
         false,
         [](Options &o, const std::string &v) { return (o.userAgent = v, std::string()); }},
        {"--map", false, true, [](Options &o, const std::string &) { return (o.map = true, std::string()); }},
        {"--name", true, true, [](Options &o, const std::string &v) { return parseFileName(v, o.name, "--name"); }},
        {"--category",
         true,
         true,
         [](Options &o, const std::string &v) { return parseFileName(v, o.category, "--category"); }},
        {"--timeout",
         true,
         false,
         [](Options &o, const std::string &v) { return parseNumber(v, 1, 86400, o.timeOut, "--timeout"); }},
        {"--limit-rate", true, false, [](Options &o, const std::string &v) { return parseRate(v, o); }},
        {"--wait", true, false, [](Options &o, const std::string &v) { return parseWait(v, o); }},
        {"--random-wait",
         false,
         false,
         [](Options &o, const std::string &) { return (o.randomWait = true, std::string()); }},
        {"--tries",
         true,
         false,
         [](Options &o, const std::string &v) { return parseNumber(v, 1, TMVTask::MaxTries, o.tries, "--tries"); }},
        {"--header", true, false, [](Options &o, const std::string &v) { return parseHeader(v, o); }},
        {"--load-cookies",
         true,
         false,
         [](Options &o, const std::string &v) {
             return v.empty() ? "--load-cookies needs a file" : (o.loadCookies = v, std::string());
         }},
        {"--save-cookies",
         true,
         false,
         [](Options &o, const std::string &v) {
             return v.empty() ? "--save-cookies needs a file" : (o.saveCookies = v, std::string());
         }},
        {"--no-robots",
         false,
         false,
         [](Options &o, const std::string &) { return (o.robots = false, std::string()); }},
        {"--robots", false, false, [](Options &o, const std::string &) { return (o.robots = true, std::string()); }},
        {"--new", false, true, [](Options &o, const std::string &) { return (o.newTask = true, std::string()); }},
        {"--paced", false, false, [](Options &o, const std::string &) { return (o.paced = true, std::string()); }},
        {"--classic", false, true, [](Options &o, const std::string &) { return (o.classic = true, std::string()); }},
        {"--ca-file",
         true,
         false,
         [](Options &o, const std::string &v) {
             return v.empty() ? "--ca-file needs a file" : (o.caFile = v, std::string());
         }},
        {"--yes", false, false, [](Options &o, const std::string &) { return (o.yes = true, std::string()); }},
        {"--quiet", false, false, [](Options &o, const std::string &) { return (o.quiet = true, std::string()); }},
        {"--verbose",
         false,
         false,
         [](Options &o, const std::string &) { return (o.verbose = true, std::string()); }},
        {"--log",
         true,
         false,
         [](Options &o, const std::string &v) {
             if (v.empty())
                 return std::string("--log needs a file name");
             o.logFile = v;
             return std::string();
         }},
        {"--no-ads", false, false, [](Options &o, const std::string &) { return (o.noAds = true, std::string()); }},
        {"--ads", false, false, [](Options &o, const std::string &) { return (o.noAds = false, std::string()); }},
        {"--mode",
         true,
         false,
         [](Options &o, const std::string &v) {
             for (const char *m : {"restart", "resume", "update", "recover"})
                 if (mv::sameText(v, m)) {
                     // Stores the table's lower-case word, not what the user typed. The match here
                     // ignores case, but runModeOf compares exactly, so "Resume" has to reach it
                     // as "resume".
                     o.runMode = m;
                     return std::string();
                 }
             return "--mode must be restart, resume, update or recover: " + v;
         }},
    };
    return table;
}

// The match is exact and case-sensitive, with no abbreviations. An unknown name gives a null
// pointer, which the caller must test.
const OptionDef *findOption(const std::string &name)
{
    for (const OptionDef &def : optionTable())
        if (name == def.name)
            return &def;
    return nullptr;
}

Command commandOf(const std::string &word)
{
    if (word == "get")
        return Command::Get;
    if (word == "run")
        return Command::Run;
    if (word == "--help" || word == "-h" || word == "help")
        return Command::Help;
    if (word == "--version")
        return Command::Version;
    if (word == "--self-test")
        return Command::SelfTest;
    return Command::None;
}

} // namespace

// Expects the command word in args[0], without the program's name. Options and the one URL or task
// may come in any order after it. Parsing stops at the first error, and what was collected until
// then is dropped. When an option is repeated the later value wins, so "--robots --no-robots" ends
// with robots off; headers and include and exclude rules add up instead.
mv::Result<Options> parseArguments(const std::vector<std::string> &args)
{
    Options o;
    if (args.empty())
        return Fail::fail("no command given (try --help)");
    o.command = commandOf(args[0]);
    if (o.command == Command::None)
        return Fail::fail("unknown command: " + args[0] + " (try --help)");
    // Help, version and self-test stand alone. From here on the command is either get or run, and
    // the checks below count on that.
    if (o.command != Command::Get && o.command != Command::Run) {
        if (args.size() > 1)
            return Fail::fail(args[0] + " takes no further arguments");
        return o;
    }
    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string word = args[i];
        // Help wins over a missing URL, since that is checked only after the loop. An error in an
        // earlier word is still reported first, and a "--help" that follows an option wanting a
        // value is taken as that value.
        if (word == "--help" || word == "-h") {
            o.command = Command::Help;
            return o;
        }
        // The short forms wget users type.
        if (word == "-q")
            word = "--quiet";
        else if (word == "-v")
            word = "--verbose";
        else if (word == "-o")
            word = "--log";
        if (!mv::startsWith(word, "--")) {
            positional.push_back(word);
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Only words that begin with "--" get here, so an "=" in a URL is left alone. The split is
        // at the first "=", which leaves later ones to the value: "--include=a=b" gives the rule
        // "a=b". The value has to be copied out before resize cuts it off.
        if (const size_t eq = word.find('='); eq != std::string::npos) {
            value = word.substr(eq + 1);
            word.resize(eq);
            inlineValue = true;
        }
        const OptionDef *def = findOption(word);
        if (!def)
            return Fail::fail("unknown option: " + word);
        // run works on a stored task, so the options that choose the place or the profile rules
        // are refused with it instead of being ignored.
        if (def->getOnly && o.command == Command::Run)
            return Fail::fail(word + " belongs to get (a task file keeps its own rules)");
        // OptionDef has a flag for options of get but none for options of run, so the one option
        // of that kind is tested by name.
        if (word == "--mode" && o.command == Command::Get)
            return Fail::fail("--mode belongs to run");
        // inlineValue tells "--name=" from "--name". The first has a value, though an empty one,
        // and leaves the verdict to apply; the second takes the next word.
        if (def->takesValue && !inlineValue) {
            if (i + 1 >= args.size())
                return Fail::fail(word + " needs a value");
            // Moves i on, so the loop does not read the value again as a word of its own. The next
            // word is taken whatever it looks like, even when it begins with a dash.
            value = args[++i];
        } else if (!def->takesValue && inlineValue) {
            return Fail::fail(word + " takes no value");
        }
        if (std::string error = def->apply(o, value); !error.empty())
            return Fail::fail(error);
    }
    // Checked after the loop, so the order of the two does not matter and the short forms -q and
    // -v are covered too.
    if (o.quiet && o.verbose)
        return Fail::fail("--quiet and --verbose exclude each other");
    // None and two or more are refused alike, so positional[0] below always exists.
    if (positional.size() != 1)
        return Fail::fail(o.command == Command::Get ? "get takes one URL" : "run takes one task file");
    (o.command == Command::Get ? o.url : o.taskFile) = positional[0];
    return o;
}

// commandUsage cuts the usage of single commands out of this text, so its layout matters as well
// as its words. The line starts "Options of get:", "Options of get and run:", "Without --to",
// "Exit status:" and "Environment:" mark where sections begin or end. An entry begins with two
// spaces and "movrel-cli", and the lines that continue it need at least five spaces. Changing any
// of these here means changing the strings searched for there.
std::string helpText()
{
    // Two raw literals with the task and zip commands' own help between them. Quotes and
    // backslashes need no escaping inside, but a closing parenthesis directly followed by a double
    // quote would end the literal early.
    return R"(movrel-cli: copy websites to the disk, with the tasks, profiles and settings of Movrel.

Usage:
  movrel-cli get URL [options]             create a task for URL and run it to its end
  movrel-cli run TASK [--mode MODE]        run a task (TASK: see below); without --mode a task that
                                           ran before asks how on a terminal
  movrel-cli --help | --version | --self-test
)" + taskCommandsHelp() + zipCommandsHelp() + R"(
Options of get:
  --to DIR                 save the site as a folder tree below DIR (Personal Intranet mode)
  --profile NAME           take the rules of the profile NAME (Profiles/NAME.mvp); default Custom
  --depth N|all            link levels to follow from the start page
  --pages dir|site|anywhere        where pages may lie (default site)
  --resources dir|site|anywhere    where images and other files may lie (default anywhere)
  --types .htm,.gif,...|all        file types to fetch
  --include RULE, --exclude RULE   URL filter rules, repeatable; a rule may begin with
                           [AL] (all links), [PL] (pages) or [RL] (resources)
  --aggressive off|script|page     also take quoted strings that look like links
  --user NAME              user name for the site; the password comes from the environment
                           variable MOVREL_PASSWORD, or is asked for on a terminal
  --map                    map the site instead of downloading it
  --name NAME              task name (default: the site's name)
  --category NAME          task category (default: the last category chosen)
  --new                    make another task even when a task of the category already copies
                           this URL into the same place (without it, that task is updated)
  --classic                the classic rules: HTTP only, the classic page elements, the banner
                           (default: "Modern Web": HTTPS, style sheets, scripts, srcset, media)
Options of get and run:
  --connections N          parallel connections, 1 to 16 (default 16; with --paced
                           the stored setting, 10 unless changed)
  --priority N             pages against resources, 0 to 10
  --proxy HOST:PORT        fetch through this proxy
  --user-agent TEXT        the User-Agent header to send
  --ca-file FILE           trust the CA certificates of FILE (PEM) for HTTPS instead of the
                           system's store; certificates are always verified
  --paced                  keep the desktop program's pacing (default: no artificial waits)
  --timeout SECONDS        a fetch without progress for this long fails (default 300);
                           kept in the task for its later runs
  --limit-rate RATE        the most the run receives, in bytes a second or with k or m
                           (200k); shared by its connections, kept in the task (0 lifts it)
  --wait SECONDS           wait this long (0.5 and the like too) between two requests of one
                           connection; kept in the task (0 lifts it)
  --random-wait            make each wait 0.5 to 1.5 times --wait, at random; kept in the task
  --tries N                try a request N times in all when the server refuses or resets the
                           connection or does not answer in time, waiting 1, 2, 4, ... (at most
                           10) seconds between tries; an HTTP answer such as 404 is never tried
                           again (default 1: no retries); kept in the task
  --header "NAME: VALUE"   send this header line, repeatable; only to the start URL's own site
                           (scheme, host and port), never to other hosts; kept in the task (the
                           headers given to run replace the task's)
  --load-cookies FILE      send the cookies of FILE (Netscape cookies.txt) to the hosts and paths
                           they name; read at the start of every run of the task
  --save-cookies FILE      write the run's cookies to FILE (cookies.txt) as they change and at
                           its end, those the site set included; session cookies are kept (with
                           expiry 0), so that the next run continues the session
  --no-robots, --robots    leave robots.txt unread (or read it again); with the "Modern Web"
                           rules a site's robots.txt is read before the first other request to
                           it and refuses what it disallows for Movrel or *; --classic copies
                           never read it
  --yes                    answer Yes to every question
  -q, --quiet              say nothing but errors (and the failed URLs)
  -v, --verbose            a line per file fetched: its answer, its size and its URL
  -o, --log FILE           append those lines and the run's summary to FILE
  --no-ads, --ads          leave out (or put in) the banner block that classic copies get in
                           their pages; default: the "No Ads" setting (off: the banner is put in)
  --mode restart|resume|update|recover
                           (run) how the run starts; default resume, or restart when the task
                           has no URL list yet

Without --to the site goes into a Zip archive in the Downloads folder (Movrel mode), named
after the start page's title when the run completes.
Ctrl-C stops the run and saves it: "run TASKFILE --mode resume" continues it.

Exit status:
  0    the run completed and no URL failed
  1    the run completed and some URLs failed (they are listed on standard error)
  2    bad arguments, or an address that is refused ("Invalid URL.")
  3    the run could not be made (task file missing, folder not writable, the task already
       running, another scheduler for this home, ...), or was stopped because a file could
       not be written (a full disk)
  130  stopped by the user

Environment: MOVREL_HOME moves every per-user file (settings, tasks, profiles) below one folder.
)";
}

} // namespace mv::cli
