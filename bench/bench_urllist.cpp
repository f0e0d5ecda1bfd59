// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// URL list at scale: opening a generated list of N URLs, its peak memory, and the cost per URL
// of a crawl-like sequence (select, set state, store, add), which must stay flat as lists grow.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVRegistry.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

long peakRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

std::string urlOf(size_t i)
{
    // Shaped like a real site: folders, pages and images.
    return "http://www.example.test/section" + std::to_string(i % 97) + "/topic" + std::to_string(i / 97 % 1000)
           + "/item" + std::to_string(i) + (i % 3 ? ".gif" : ".htm");
}

void writeList(const std::string &path, size_t n)
{
    const std::string sep(RecordSeparator);
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < n; ++i) {
        const bool page = i % 3 == 0;
        out << urlOf(i) << "\r\n"
            << (i % 5 == 0 ? "10" : "0") << sep << (i % 5 == 0 ? "200 OK" : "") << sep << (page ? "HTML" : "Images")
            << sep << sep << (i % 7) << sep << "http://www.example.test/section" << (i % 97) << "/" << sep << sep
            << "1" << sep << "Title of item " << i << sep << (i * 13 % 50000) << sep << sep << "\r\n";
    }
}

// One crawl step per URL: the dispatcher's selection and state changes, the store of the
// result, the parser's additions of new links.
double crawlStepsPerUrl(TMVTask &task, size_t steps)
{
    auto start = Clock::now();
    size_t added = 0;
    for (size_t s = 0; s < steps; ++s) {
        TMVQItem *it = (s % 3 == 0) ? NextPageToDownload(&task) : NextResourceToDownload(&task);
        if (!it)
            it = NextPageToDownload(&task);
        if (!it)
            break;
        LoadFields(it);
        SetState(it, QItemState::Downloading);
        UpdateItem(it, false);
        it->DownloadResult() = "200 OK";
        it->Size = 1234;
        SetState(it, QItemState::Saved);
        UpdateItem(it, true);
        if (TMVQItem *page = NextPageToParse(&task)) {
            for (int k = 0; k < 2; ++k) {
                std::string url = "http://www.example.test/new/" + std::to_string(s) + "-" + std::to_string(k) + ".gif";
                if (task.UrlList.Contains(url))
                    continue;
                auto *item = new TMVQItem;
                item->Task = &task;
                item->URL() = url;
                item->SetFileType("Images");
                item->SetMark(1);
                AddItem(&task, item);
                ++added;
            }
            SetState(page, QItemState::Parsed);
            UpdateItem(page, true);
        }
    }
    (void)added;
    return seconds(start) / double(steps) * 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const size_t n = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
    QTemporaryDir home;
    qputenv("MOVREL_HOME", home.path().toUtf8());
    (void)mv::RegistryStore::instance().setValue(std::string(mv::HKCU) + "\\" + FileTypesKey,
                                           "HTML",
                                           mv::RegValue::ofString(".htm;.html;.shtm;.shtml;.asp;"));

    TMVTask task;
    task.Name = "bench";
    task.FileName = home.path().toStdString() + "/Tasks/General/bench.mvt";
    mv::forceDirectories(mv::extractFilePath(task.FileName));
    writeList(task.DwnFile(), n);
    const long rssBefore = peakRssKiB();

    auto start = Clock::now();
    OpenUrlList(&task);
    const double openSeconds = seconds(start);
    const long rssOpen = peakRssKiB();

    start = Clock::now();
    (void)SaveUrlList(&task);
    const double saveSeconds = seconds(start);

    // Flat cost per URL: a short run near the start of the list and a long one over it.
    const double usSmall = crawlStepsPerUrl(task, 10'000);
    const double usLarge = crawlStepsPerUrl(task, std::min<size_t>(n / 2, 300'000));

    std::printf("urls %zu\n", n);
    std::printf("open_seconds %.3f\n", openSeconds);
    std::printf("save_seconds %.3f\n", saveSeconds);
    std::printf("open_list_peak_mib %.1f (process peak before opening %.1f)\n", rssOpen / 1024.0,
                rssBefore / 1024.0);
    std::printf("crawl_us_per_url_first_10k %.2f\n", usSmall);
    std::printf("crawl_us_per_url_long_run %.2f\n", usLarge);
    std::printf("process_peak_mib %.1f\n", peakRssKiB() / 1024.0);
    return 0;
}
