// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "cli/MVCliZip.h"

#include <cstdio>
#include <functional>
#include <map>

#include <QDir>
#include <QFileInfo>

#include "archive/MVZip.h"
#include "cli/MVCliConsole.h"
#include "cli/MVCliOptions.h"
#include "core/TMVApp.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"

namespace mv::cli
{

namespace
{

// The arguments of one Zip subcommand: the words in order and the flags.
struct ZipArgs {
    // The first word is the archive; the meaning of the rest depends on the subcommand. "zip
    // extract a.zip out x.txt" gives {"a.zip", "out", "x.txt"}: archive, target folder and one
    // entry.
    std::vector<std::string> words; // after the subcommand's name
    std::string mode = "add";
    bool paths = false, flat = false, recurse = false, overwrite = false, yes = false;
    int level = 6;
};

// A relative path is taken from the current directory. The file need not exist, which zipAdd
// relies on for a new archive.
std::string absolutePath(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

// Reading starts at index 2, after "zip" and the subcommand. The parser does not look at which
// subcommand it serves: it takes every known flag, and each command reads the ones it uses.
mv::Result<ZipArgs> parseZipArgs(const std::vector<std::string> &args)
{
    ZipArgs z;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Taking a value also moves `i` past it, so the loop does not read it again as a word. An
        // option at the very end of the line gets nullptr, which both callers check before use.
        auto value = [&]() -> const std::string * { return i + 1 < args.size() ? &args[++i] : nullptr; };
        if (a == "--paths") {
            z.paths = true;
        } else if (a == "--flat") {
            z.flat = true;
        } else if (a == "--recurse") {
            z.recurse = true;
        } else if (a == "--overwrite") {
            z.overwrite = true;
        } else if (a == "--yes") {
            z.yes = true;
        } else if (a == "--mode") {
            const std::string *v = value();
            if (!v || (*v != "add" && *v != "freshen" && *v != "update"))
                return mv::Result<ZipArgs>::fail("--mode takes add, freshen or update");
            z.mode = *v;
        } else if (a == "--level") {
            const std::string *v = value();
            int64_t n = -1;
            // The range is checked on the 64-bit number, before it is narrowed to int, so a huge
            // value is refused rather than cut down to something between 0 and 9.
            if (!v || !mv::tryParseInt64(*v, n) || n < 0 || n > 9)
                return mv::Result<ZipArgs>::fail("--level takes a number from 0 to 9");
            z.level = int(n);
        } else if (mv::startsWith(a, "--")) {
            return mv::Result<ZipArgs>::fail("unknown option " + a);
        } else {
            z.words.push_back(a);
        }
    }
    return z;
}

// 0 done, 1 done with a warning (files skipped, nothing to do), 3 not done.
int exitOf(int value)
{
    // Anything other than 0 and 1 counts as not done; the commands below test for 2 as that
    // result.
    return value == 0 ? ExitCompleted : value == 1 ? ExitFailedUrls : ExitCannotRun;
}

std::string dateText(const TDateTime &t)
{
    // Seconds and milliseconds are decoded because the call fills them, but they are not printed:
    // 5 March 2024, 07:09:30 becomes "2024-03-05 07:09".
    int y, mo, d, h, mi, s, ms;
    t.DecodeDate(y, mo, d);
    t.DecodeTime(h, mi, s, ms);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, mo, d, h, mi);
    return text;
}

// The archive opened on the page; nullptr when it cannot be (the reason was said).
TZipNode *openExisting(TMVZipPage &page, const std::string &path)
{
    // A missing file is reported here and never reaches OpenArchive. zipAdd calls OpenArchive
    // directly instead, since its archive may not exist yet.
    if (!mv::fileExists(path)) {
        page.ReportZipResult(mv::zipcode::NotFound, "opening");
        return nullptr;
    }
    return page.OpenArchive(path);
}

int zipList(TMVZipPage &page, const ZipArgs &z, ConsoleUI &ui)
{
    // The comma expression prints the usage line and then yields the exit status, so both fit into
    // one return. The other commands do the same.
    if (z.words.size() != 1)
        return ui.error("usage: movrel-cli zip list ARCHIVE"), ExitBadArguments;
    if (!openExisting(page, absolutePath(z.words[0])))
        return ExitCannotRun;
    // Archive order, the listing the page keeps sorted by name aside.
    auto pageListing = page.Zip.OnListing;
    // The page's own handler is swapped out only for the List() call below, so each entry is
    // printed as it is reported.
    page.Zip.OnListing = [&](const TZipFileStats &s) {
        char line[96];
        // The fixed columns take 50 characters at their usual widths. The name and comment are
        // appended as a string afterwards, so their length is not bound by this buffer.
        std::snprintf(line,
                      sizeof line,
                      "%12lld %12lld %3d%%  %s  ",
                      static_cast<long long>(s.Size),
                      static_cast<long long>(s.CompressedSize),
                      int(s.Ratio),
                      dateText(s.DateTime).c_str());
        ui.print(line + mv::zipNodeText(s.FileName, s.Comment));
    };
    page.Zip.FilesToProcess = {"*.*"};
    page.Zip.List();
    page.Zip.OnListing = pageListing;
    ui.print(page.TotalsLine());
    return ExitCompleted;
}

int zipAdd(TMVZipPage &page, const ZipArgs &z, ConsoleUI &ui)
{
    if (z.words.size() < 2)
        return ui.error("usage: movrel-cli zip add ARCHIVE FILE... [--mode add|freshen|update] [--paths] "
                        "[--recurse] [--level 0-9]"),
               ExitBadArguments;
    const std::string path = absolutePath(z.words[0]);
    if (!page.OpenArchive(path))
        return ExitCannotRun;
    page.Zip.BaseDirectory = QDir::currentPath().toStdString();
    page.Zip.UsePaths = z.paths;
    page.Zip.Recurse = z.recurse;
    page.Zip.Compression = z.level;
    // parseZipArgs lets only three modes through, so the last branch stands for "add".
    const TZipAddMode mode = z.mode == "freshen"  ? TZipAddMode::Freshen
                             : z.mode == "update" ? TZipAddMode::Update
                                                  : TZipAddMode::AddReplace;
    const std::vector<std::string> files(z.words.begin() + 1, z.words.end());
    // The handler is set only around AddFiles and cleared afterwards; it holds a reference to the
    // console.
    page.Zip.OnSkipping = [&ui](const std::string &file, const std::string &reason) {
        ui.note("skipped " + file + ": " + reason);
    };
    const int value = page.AddFiles(files, mode);
    page.Zip.OnSkipping = nullptr;
    page.Zip.Flush();
    // Result 1 still prints the totals, as part of the work may have been done; only 2 leaves them
    // out.
    if (value != 2)
        ui.print(page.TotalsLine());
    return exitOf(value);
}

int zipExtract(TMVZipPage &page, const ZipArgs &z, ConsoleUI &ui)
{
    if (z.words.size() < 2)
        return ui.error("usage: movrel-cli zip extract ARCHIVE DIR [ENTRY...] [--flat] [--overwrite]"),
               ExitBadArguments;
    if (!openExisting(page, absolutePath(z.words[0])))
        return ExitCannotRun;
    // The size check above makes begin() + 2 valid. With just ARCHIVE and DIR the range is empty,
    // which asks for every entry.
    page.Zip.FilesToProcess.assign(z.words.begin() + 2, z.words.end());
    page.Zip.ExtractDirectory = absolutePath(z.words[1]);
    // Entries keep their folders, as unzip does; --flat puts every file straight into DIR
    // (--paths, the old way of asking for folders, is still taken).
    if (z.flat && z.paths)
        return ui.error("zip extract takes --flat or --paths, not both"), ExitBadArguments;
    page.Zip.UsePaths = !z.flat;
    // Nobody is there to answer the replace question: files that exist are kept unless told.
    page.Zip.Overwrite = z.overwrite ? TZipOverwrite::xowAlways : TZipOverwrite::xowNever;
    int extracted = 0;
    // The page's own handler is kept and called from the new one, so counting adds to its work
    // instead of replacing it.
    auto extracting = page.Zip.OnExtracting;
    page.Zip.OnExtracting = [&](const TZipFileStats &s) {
        ++extracted;
        extracting(s);
    };
    page.ZipBusy = 5;
    const int value = page.ReportZipResult(page.Zip.Extract(), "extracting");
    // The counting handler refers to local variables, so it must be gone before this function
    // returns.
    page.Zip.OnExtracting = extracting;
    if (value != 2)
        ui.print(std::to_string(extracted) + " files extracted into " + page.Zip.ExtractDirectory);
    return exitOf(value);
}

int zipDelete(TMVZipPage &page, const ZipArgs &z, ConsoleUI &ui)
{
    if (z.words.size() < 2)
        return ui.error("usage: movrel-cli zip delete ARCHIVE ENTRY..."), ExitBadArguments;
    if (!openExisting(page, absolutePath(z.words[0])))
        return ExitCannotRun;
    // DeleteEntry hands back a result code, not a number of entries, so the count comes from the
    // difference: 10 entries before and 7 after mean 3 deleted, even when a single mask matched
    // them all.
    const int64_t before = page.Zip.EntryCount();
    int worst = 0;
    // A failing entry does not stop the loop. The remaining ones are still tried, and the highest
    // code decides the exit status.
    for (size_t i = 1; i < z.words.size(); ++i)
        worst = std::max(worst, page.DeleteEntry(z.words[i]));
    const int64_t deleted = before - page.Zip.EntryCount();
    // When nothing failed but nothing was removed either, the result is raised to 1, so a script
    // can tell this from a real deletion.
    if (worst != 2 && deleted == 0) {
        ui.note("no entry of the archive matched");
        worst = 1;
    }
    if (worst != 2)
        ui.print(std::to_string(deleted) + " entries deleted");
    return exitOf(worst);
}

int zipRename(TMVZipPage &page, const ZipArgs &z, ConsoleUI &ui)
{
    if (z.words.size() != 2)
        return ui.error("usage: movrel-cli zip rename ARCHIVE NEWNAME"), ExitBadArguments;
    TZipNode *root = openExisting(page, absolutePath(z.words[0]));
    if (!root)
        return ExitCannotRun;
    if (!page.RenameArchive(root, z.words[1]))
        return ExitCannotRun;
    // The name is read back from the node after the rename rather than taken from the argument, so
    // the output shows what the page now holds.
    ui.print(root->Data->ArchiveFileName);
    return ExitCompleted;
}

int zipFix(TMVZipPage &page, const ZipArgs &z, ConsoleUI &ui)
{
    if (z.words.size() != 1)
        return ui.error("usage: movrel-cli zip fix ARCHIVE"), ExitBadArguments;
    const std::string path = absolutePath(z.words[0]);
    // openExisting is not used here because it would also open the archive; a damaged one goes
    // straight to FixArchive once the file is known to exist.
    if (!mv::fileExists(path))
        return page.ReportZipResult(mv::zipcode::NotFound, "repairing"), ExitCannotRun;
    const int value = page.FixArchive(path);
    if (value != 2)
        ui.print(page.TotalsLine());
    return exitOf(value);
}

} // namespace

int zipMain(const std::vector<std::string> &args)
{
    // All handlers share one signature, so a new subcommand needs a function and a line here,
    // besides its usage and help texts.
    static const std::map<std::string, std::function<int(TMVZipPage &, const ZipArgs &, ConsoleUI &)>> commands = {
        {"list", zipList},
        {"add", zipAdd},
        {"extract", zipExtract},
        {"delete", zipDelete},
        {"rename", zipRename},
        {"fix", zipFix},
    };
    auto parsed = parseZipArgs(args);
    // Parsing comes first because the console needs the --yes flag. When parsing failed, value()
    // is not touched and the console starts without it.
    ConsoleUI ui(parsed.ok() && parsed.value().yes);
    // The subcommand is checked before the parse result, so an unknown one gets the general usage
    // line even if its options are wrong too. The size test guards args[1].
    if (args.size() < 2 || commands.count(args[1]) == 0) {
        ui.error("usage: movrel-cli zip list|add|extract|delete|rename|fix ARCHIVE ... (see --help)");
        return ExitBadArguments;
    }
    if (!parsed) {
        ui.error(parsed.error());
        return ExitBadArguments;
    }
    SetUI(&ui);
    int rc = ExitCannotRun;
    try {
        FirstRunSetup();
        // The page lives inside the try block, so it is destroyed while the console is still
        // installed, also when a command throws.
        TMVZipPage page;
        rc = commands.at(args[1])(page, parsed.value(), ui);
    } catch (const std::exception &e) {
        ui.error(std::string("error: ") + e.what());
        rc = ExitCannotRun;
    }
    SetUI(nullptr);
    return rc;
}

std::string zipCommandsHelp()
{
    return R"(  movrel-cli zip list ARCHIVE              list an archive's entries (size, packed, ratio, date,
                                           name and comment) and its totals
  movrel-cli zip add ARCHIVE FILE... [--mode add|freshen|update] [--paths] [--recurse] [--level 0-9]
                                           add files (masks such as *.gif allowed); --paths keeps
                                           their folders, --recurse takes folders whole
  movrel-cli zip extract ARCHIVE DIR [ENTRY...] [--flat] [--overwrite]
                                           unpack entries (default every one) into DIR with their
                                           folders (--flat: every file straight into DIR); files
                                           that exist are kept unless --overwrite
  movrel-cli zip delete ARCHIVE ENTRY...   delete entries ("folder/*.*" deletes a folder)
  movrel-cli zip rename ARCHIVE NEWNAME    rename an archive in its folder
  movrel-cli zip fix ARCHIVE               rebuild an archive whose directory is damaged from its
                                           entries
                                           (zip exits 0 done, 1 done with a warning, 2 bad
                                           arguments, 3 not done)
)";
}

} // namespace mv::cli
