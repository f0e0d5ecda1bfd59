// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

// What the archive tests share: files made in a folder, the Info-ZIP tools run on archives,
// and archives written directly through minizip with whatever names and attributes a hostile
// archive may carry.

#include <cstdint>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include "platform/MVFiles.h"
#include "platform/MVText.h"

#include <minizip/zip.h>
#include <sys/stat.h>

namespace mv::test::zip
{

inline QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

inline void writeFile(const std::string &path, const QByteArray &data)
{
    QDir().mkpath(q(mv::extractFilePath(path)));
    QFile f(q(path));
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), path.c_str());
    QCOMPARE(f.write(data), qint64(data.size()));
}

inline QByteArray readFile(const std::string &path)
{
    QFile f(q(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that deflate will not shrink.
inline QByteArray noise(int size, uint32_t seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = char(seed >> 24);
    }
    return b;
}

// How a tool run ended and what it wrote.
struct ToolResult {
    int exitCode = -1;
    QString output;
};

inline ToolResult runTool(const QString &program, const QStringList &args, const QString &dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// "unzip -t" finds every entry whole.
inline bool unzipTestPasses(const std::string &archive)
{
    const ToolResult r = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), q(archive)});
    if (r.exitCode != 0)
        qWarning("unzip -t: %s", qPrintable(r.output));
    return r.exitCode == 0 && r.output.contains(QStringLiteral("No errors detected"));
}

// The entry names as Info-ZIP's zipinfo lists them, in archive order.
inline QStringList zipinfoNames(const std::string &archive)
{
    const ToolResult r = runTool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), q(archive)});
    return r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every file below a folder (relative paths, "/" between folders) with the SHA-1 of its bytes.
inline QStringList treeOf(const std::string &folder)
{
    QStringList out;
    const QString root = QDir(q(folder)).absolutePath();
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        out << QDir(root).relativeFilePath(file) + QStringLiteral(" ")
                   + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
    }
    out.sort();
    return out;
}

// One entry of an archive written directly through minizip.
struct RawEntry {
    RawEntry(std::string n, QByteArray d, uint32_t mode = 0100644)
        : name(std::move(n))
        , data(std::move(d))
        , unixMode(mode)
    {
    }
    std::string name;
    QByteArray data;
    uint32_t unixMode; // S_IFLNK | 0777 makes a symbolic link whose data is its target
    std::string comment;
};

inline void writeRawArchive(const std::string &path, const std::vector<RawEntry> &entries)
{
    QDir().mkpath(q(mv::extractFilePath(path)));
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    QVERIFY(zf != nullptr);
    for (const RawEntry &e : entries) {
        zip_fileinfo fi{};
        fi.dosDate = (uLong(44) << 25) | (uLong(1) << 21) | (uLong(1) << 16); // 1 January 2024
        fi.external_fa = uLong(e.unixMode) << 16;
        QCOMPARE(zipOpenNewFileInZip4_64(zf,
                                         e.name.c_str(),
                                         &fi,
                                         nullptr,
                                         0,
                                         nullptr,
                                         0,
                                         e.comment.empty() ? nullptr : e.comment.c_str(),
                                         Z_DEFLATED,
                                         6,
                                         0,
                                         -MAX_WBITS,
                                         DEF_MEM_LEVEL,
                                         Z_DEFAULT_STRATEGY,
                                         nullptr,
                                         0,
                                         (3u << 8) | 20u,
                                         0,
                                         0),
                 ZIP_OK);
        QCOMPARE(zipWriteInFileInZip(zf, e.data.constData(), unsigned(e.data.size())), ZIP_OK);
        QCOMPARE(zipCloseFileInZip(zf), ZIP_OK);
    }
    QCOMPARE(zipClose(zf, nullptr), ZIP_OK);
}

} // namespace mv::test::zip
