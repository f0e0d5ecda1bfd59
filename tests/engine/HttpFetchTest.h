// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/MVClasses.h"
#include "core/MVURL.h"
#include "engine/hmHTTP.h"
#include "platform/MVFiles.h"
#include "platform/MVRegistry.h"
#include "platform/MVUserInterface.h"
#include "tests/fixtures/TestHome.h"
#include "tests/fixtures/TestHttpServer.h"

namespace mv::test
{

// The file type groups the fetch tests rely on (pages are "HTML").
inline void registerFileTypes()
{
    const std::string key = std::string(HKCU) + "\\" + FileTypesKey;
    (void)RegistryStore::instance().setValue(key, "HTML", RegValue::ofString(".htm;.html;"));
    (void)RegistryStore::instance().setValue(key, "Images", RegValue::ofString(".gif;.jpg;"));
}

// One intranet-mode task whose URL list is built as a run builds it, saving into a temporary folder.
class FetchSite
{
public:
    explicit FetchSite(const std::string &startUrl)
    {
        static int count = 0;
        task = std::make_unique<TMVTask>();
        task->Name = "fetch" + std::to_string(++count);
        task->FileName = home().path() + "Tasks/General/" + task->Name + ".mvt";
        forceDirectories(extractFilePath(task->FileName));
        task->URL = startUrl;
        task->IntranetMode = true;
        task->Destination = includeTrailingPathDelimiter(dest.path().toStdString());
        StartFresh(task.get());
    }

    TMVQItem *start() const { return task->UrlList.ItemAt(0); }

    // Appends an item as the parser would, with the texts an earlier run left.
    TMVQItem *add(const std::string &url, uint8_t mark = 1, const std::string &result = "", const std::string &lm = "")
    {
        auto *item = new TMVQItem;
        item->Task = task.get();
        item->URL() = url;
        item->SetFileType(FileTypeGroupOfURL(url));
        item->SetMark(mark);
        item->DownloadResult() = result;
        item->LastModified() = lm;
        item->Level = 1;
        AddItem(task.get(), item);
        return item;
    }

    std::string localFile(const std::string &url) const { return ComputeLocalFile(task.get(), url); }

    QByteArray fileBytes(const std::string &url) const
    {
        QFile f(QString::fromStdString(localFile(url)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool fileExists(const std::string &url) const { return QFile::exists(QString::fromStdString(localFile(url))); }

    void writeFile(const std::string &url, const QByteArray &bytes) const
    {
        const QString path = QString::fromStdString(localFile(url));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            QFAIL("cannot write the local file");
    }

    // Temporary body files left anywhere below the destination.
    QStringList strayTempFiles() const
    {
        QStringList found;
        QDirIterator it(
            dest.path(), {QStringLiteral(".movrel-*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    QTemporaryDir dest;
    std::unique_ptr<TMVTask> task;
};

// What a connection slot does around one fetch: fill the component, mark the item, start,
// wait for the worker, and finish the item as the slot does.
struct FetchResult {
    ThmHTTPState state = ThmHTTPState::hsIdle;
    std::string status;
    QItemState itemState = QItemState::None;
    std::string result;
    int64_t size = 0;
    int64_t bytes = 0;
    int percent = 0;
};

inline void startFetch(ThmHTTP &http, TMVQItem *item)
{
    LoadFields(item);
    http.URL = item->URL();
    http.QItem = item;
    http.UserName = item->Task->UserName;
    http.Password = item->Task->Password;
    SetState(item, item->Mark() == mark::Update ? QItemState::Updating : QItemState::Downloading);
    UpdateItem(item, false);
    http.Start();
}

inline void finishFetch(ThmHTTP &http, TMVQItem *item, FetchResult &r)
{
    r.state = http.State();
    r.status = http.Status();
    r.bytes = http.Bytes();
    r.percent = http.Percent();
    LoadFields(item);
    // A file that could not be written leaves its item waiting for the next run.
    if (r.state == ThmHTTPState::hsError && !http.WriteFailed()) {
        SetState(item, QItemState::Error);
        UpdateItem(item, true);
        LoadFields(item);
    }
    r.itemState = item->State();
    r.result = item->DownloadResult();
    r.size = item->Size;
    ReleaseFields(item);
    http.ReleaseThread();
}

// Console answers recorded, so that tests can read the message boxes and beeps.
class RecordingUI
{
public:
    RecordingUI()
    {
        ui.setQuiet(true);
        SetUI(&ui);
    }
    ~RecordingUI() { SetUI(nullptr); }
    ConsoleUserInterface ui;
};

} // namespace mv::test

// Runs one fetch to its end; a macro so that the wait fails the calling test.
#define MV_FETCH(http, item, result)                                                                                   \
    do {                                                                                                               \
        mv::test::startFetch((http), (item));                                                                          \
        QTRY_VERIFY_WITH_TIMEOUT((http).Finished(), 30000);                                                            \
        mv::test::finishFetch((http), (item), (result));                                                               \
    } while (false)
