// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The cost of adding files one at a time, as a run does: N small files added one by one to a
// growing archive (one writer kept open and checkpointed) against the same files in one batch.
// The bound: one by one takes at most twice the batch's time. Also measured: the same one by one
// with the archive closed after every file, one more file added to the large archive, and the
// repair of the large archive after its central directory was lost.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "archive/MVZipComponent.h"
#include "platform/MVFiles.h"

#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Pages of a few kilobytes, shaped like a site's: folders, some repetition, some variety.
std::vector<std::string> makeFiles(const std::string &root, size_t n)
{
    std::vector<std::string> names;
    names.reserve(n);
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        const std::string name = "site/section" + std::to_string(i % 50) + "/page" + std::to_string(i) + ".htm";
        text = "<html><head><title>Page " + std::to_string(i) + "</title></head><body>";
        for (size_t k = 0; k < 20 + i % 60; ++k)
            text += "<p>Paragraph " + std::to_string(k * 7919 + i) + " of a page with some words in it.</p>\n";
        text += "</body></html>";
        const std::string path = root + name;
        mv::forceDirectories(mv::extractFilePath(path));
        if (!mv::writeFileAtomic(path, text))
            return {};
        names.push_back(name);
    }
    return names;
}

TMVZipComponent *component(TMVZipComponent &zip, const std::string &archive, const std::string &base)
{
    zip.ZipFileName = archive;
    zip.BaseDirectory = base;
    zip.UsePaths = true;
    zip.ProcessMessages = false;
    return &zip;
}

int64_t entries(const std::string &archive)
{
    TMVZipComponent zip;
    zip.ZipFileName = archive;
    zip.ProcessMessages = false;
    return zip.EntryCount();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const size_t n = argc > 1 ? size_t(std::stoul(argv[1])) : 20000;
    const size_t closedN = argc > 2 ? size_t(std::stoul(argv[2])) : 2000;
    const QString where = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath();
    QTemporaryDir dir(where + QStringLiteral("/movrel-bench-zip-XXXXXX"));
    if (!dir.isValid())
        return std::fprintf(stderr, "no temporary folder in %s\n", qPrintable(where)), 2;
    qputenv("MOVREL_HOME", dir.path().toUtf8());
    const std::string root = dir.path().toStdString() + "/";
    std::printf("files: %zu small pages in %s\n", n, qPrintable(dir.path()));
    const std::vector<std::string> names = makeFiles(root + "files/", n);
    if (names.size() != n)
        return std::fprintf(stderr, "cannot write the files\n"), 2;

    // One batch.
    TMVZipComponent batch;
    component(batch, root + "batch.zip", root + "files/");
    batch.FilesToProcess = names;
    auto start = Clock::now();
    int rc = batch.Add(TZipAddMode::AddReplace);
    const double batchTime = seconds(start);
    std::printf("one batch:             %8.3f s  (result %d, %lld entries)\n",
                batchTime,
                rc,
                static_cast<long long>(entries(root + "batch.zip")));

    // One by one, as the run adds them: the writer stays open and is checkpointed.
    {
        TMVZipComponent run;
        component(run, root + "run.zip", root + "files/");
        run.KeepWriterOpen = true;
        start = Clock::now();
        for (const std::string &name : names) {
            run.FilesToProcess = {name};
            if ((rc = run.Add(TZipAddMode::AddReplace)) != 0)
                break;
        }
        run.Flush();
    }
    const double runTime = seconds(start);
    const int64_t runEntries = entries(root + "run.zip");
    std::printf("one by one (run):      %8.3f s  (result %d, %lld entries)  ratio %.2f\n",
                runTime,
                rc,
                static_cast<long long>(runEntries),
                runTime / batchTime);

    // One by one with the archive closed after every file: what the checkpoints save.
    {
        TMVZipComponent closed;
        component(closed, root + "closed.zip", root + "files/");
        start = Clock::now();
        for (size_t i = 0; i < closedN && i < names.size(); ++i) {
            closed.FilesToProcess = {names[i]};
            closed.Add(TZipAddMode::AddReplace);
        }
    }
    std::printf("closed after each (%zu): %7.3f s\n", closedN, seconds(start));

    // One more file into the large archive, opened afresh.
    (void)mv::writeFileAtomic(root + "files/one-more.htm", "<html>one more</html>");
    {
        TMVZipComponent more;
        component(more, root + "run.zip", root + "files/");
        more.FilesToProcess = {"one-more.htm"};
        start = Clock::now();
        rc = more.Add(TZipAddMode::AddReplace);
    }
    std::printf("one more into %zu:   %8.3f s  (result %d)\n", n, seconds(start), rc);

    // A run killed between checkpoints: the central directory is gone; repair it.
    const std::string killed = root + "killed.zip";
    {
        auto whole = mv::readWholeFile(root + "run.zip");
        const std::string &bytes = whole.value();
        const size_t cd = bytes.find(std::string("PK\x01\x02", 4));
        (void)mv::writeFileAtomic(killed, std::string_view(bytes).substr(0, cd));
    }
    TMVZipComponent fix;
    component(fix, killed, root);
    start = Clock::now();
    rc = fix.Repair();
    std::printf("repair of %zu entries: %8.3f s  (result %d, %lld entries)\n",
                n + 1,
                seconds(start),
                rc,
                static_cast<long long>(entries(killed)));

    const bool met = runEntries == int64_t(n) && runTime <= 2.0 * batchTime;
    std::printf("bound (one by one <= 2 x batch): %s\n", met ? "met" : "NOT MET");
    if (argc > 4 && std::string(argv[4]) == "--keep") {
        std::printf("kept: %s\n", qPrintable(dir.path()));
        dir.setAutoRemove(false);
    }
    return met ? 0 : 1;
}
