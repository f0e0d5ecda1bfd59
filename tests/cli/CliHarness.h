// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

// What the end-to-end tests of movrel-cli share: the sample site on the local test server, a
// run of the built program in a home of its own, and readers for what a run leaves behind (the
// folder tree, the URL list, the task file).

#include <atomic>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/MVIni.h"
#include "tests/fixtures/TestHttpServer.h"

namespace mv::test::cli
{

inline QString samplesite()
{
    return QStringLiteral(MOVREL_SOURCE_ASSETS "/sample-site");
}

// Serves a folder the way a plain web server does (a folder's page is its index.html), with an
// adjustable wait before each answer so that a run can be caught half-way.
class SiteServer
{
public:
    explicit SiteServer(const QString &folder)
        : m_folder(folder.toStdString())
    {
        auto delay = m_delayMs;
        const std::string root = m_folder;
        server.routePrefix("/", [root, delay](const HttpRequest &request) {
            QString relative = QUrl::fromPercentEncoding(QByteArray::fromStdString(request.path)).mid(1);
            if (relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
                return HttpResponse::status("403 Forbidden");
            QString file = QDir(QString::fromStdString(root)).filePath(relative);
            if (relative.isEmpty() || QFileInfo(file).isDir())
                file = QDir(file).filePath(QStringLiteral("index.html"));
            HttpResponse response = TestHttpServer::fileResponse(file.toStdString(), request);
            response.headDelayMs = delay->load();
            return response;
        });
    }
    void setDelay(int ms) { m_delayMs->store(ms); }
    std::string url(const std::string &path = "/") const { return server.url(path); }

    TestHttpServer server;

private:
    std::string m_folder;
    std::shared_ptr<std::atomic<int>> m_delayMs = std::make_shared<std::atomic<int>>(0);
};

struct CliResult {
    int exitCode = -1;
    bool finished = false;
    QString out, err;
};

// The built movrel-cli with a MOVREL_HOME of its own (shared by the runs of one test, so that
// a later "run" finds the task of an earlier "get").
class Cli
{
public:
    Cli() { QDir().mkpath(home.path()); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MOVREL_HOME"), home.path());
        env.remove(QStringLiteral("MOVREL_PASSWORD"));
        return env;
    }

    void start(QProcess &process, const QStringList &args) const
    {
        process.setProcessEnvironment(environment());
        process.setProgram(QStringLiteral(MOVREL_CLI_PATH));
        process.setArguments(args);
        process.start();
    }

    CliResult run(const QStringList &args, int timeoutMs = 120000) const
    {
        QProcess process;
        start(process, args);
        return finish(process, timeoutMs);
    }

    static CliResult finish(QProcess &process, int timeoutMs)
    {
        CliResult r;
        r.finished = process.waitForFinished(timeoutMs);
        if (!r.finished)
            process.kill(), process.waitForFinished(5000);
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // Every task file below the home's Tasks folder.
    QStringList taskFiles() const
    {
        QStringList files;
        QDirIterator it(home.path() + QStringLiteral("/Tasks"),
                        {QStringLiteral("*.mvt")},
                        QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }

    QTemporaryDir home;
};

// One URL of a URL list file, with its record fields.
struct ListEntry {
    QString url;
    int state = -1;
    QString result, fileType;
    int level = -1;
    QString date; // the file's Last-Modified text
    QString size; // bytes, as the record holds them
};

// Reads a .dwn file: two lines per URL, the record's fields each ended by the separator.
inline std::vector<ListEntry> readUrlList(const QString &dwnFile)
{
    QFile f(dwnFile);
    std::vector<ListEntry> entries;
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const QStringList fields = lines[i + 1].split(QChar(0x00B6));
        ListEntry e;
        e.url = lines[i];
        e.state = fields.value(0).toInt();
        e.result = fields.value(1);
        e.fileType = fields.value(2);
        e.level = fields.value(4).toInt();
        e.date = fields.value(6);
        e.size = fields.value(9);
        entries.push_back(e);
    }
    return entries;
}

inline QString dwnFileOf(const QString &taskFile)
{
    return taskFile.left(taskFile.size() - 4) + QStringLiteral(".dwn");
}

inline QString taskValue(const QString &taskFile, const char *key)
{
    mv::IniFile ini(taskFile.toStdString());
    return QString::fromStdString(ini.readString("Task", key, ""));
}

// The files below a folder by relative path, with a digest of their contents.
inline std::map<QString, QByteArray> treeOf(const QString &folder)
{
    std::map<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            tree[QDir(folder).relativeFilePath(path)] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }
    return tree;
}

inline QStringList namesOf(const std::map<QString, QByteArray> &tree)
{
    QStringList names;
    for (const auto &[name, digest] : tree)
        names << name;
    return names;
}

// The link values of a page: HREF, SRC and BACKGROUND attributes and a refresh target.
inline QStringList linksOf(const QString &page)
{
    static const QRegularExpression attribute(
        QString::fromUtf8(R"re((?:\s)(?:href|src|background)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression refresh(QString::fromUtf8(R"re(;\s*url=([^"'\s>]+))re"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList links;
    for (auto it = attribute.globalMatch(page); it.hasNext();) {
        const auto m = it.next();
        links << (m.hasCaptured(1) ? m.captured(1) : m.hasCaptured(2) ? m.captured(2) : m.captured(3));
    }
    for (auto it = refresh.globalMatch(page); it.hasNext();)
        links << it.next().captured(1);
    return links;
}

// Checks that every relative link of every saved page names a file of the copy. Links with a
// scheme (left as they were, or the banner's) and anchors within the page are not the copy's;
// links to known missing pages are left out. Returns the broken ones; counts the checked ones.
inline QStringList brokenLinks(const QString &folder, const QStringList &knownMissing, int &checked)
{
    QStringList broken;
    checked = 0;
    QDirIterator it(
        folder, {QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString pagePath = it.next();
        QFile f(pagePath);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QUrl pageUrl = QUrl::fromLocalFile(pagePath);
        for (QString link : linksOf(QString::fromUtf8(f.readAll()))) {
            if (link.isEmpty() || link.startsWith(QLatin1Char('#')) || !QUrl(link).scheme().isEmpty())
                continue;
            link = link.section(QLatin1Char('#'), 0, 0);
            const QUrl target = pageUrl.resolved(QUrl(link));
            const QString file = target.toLocalFile();
            if (knownMissing.contains(QFileInfo(file).fileName()))
                continue;
            ++checked;
            if (!QFileInfo(file).isFile())
                broken << QDir(folder).relativeFilePath(pagePath) + QStringLiteral(": ") + link;
        }
    }
    return broken;
}

} // namespace mv::test::cli
