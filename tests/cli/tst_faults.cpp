// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// Damaged and hostile stored files met by real runs of movrel-cli: URL lists that are cut off
// or hold garbage, and task files whose names would lead out of the Tasks folder.
#include <csignal>
#include <random>

#include <QtTest>

#include "tests/cli/CliHarness.h"

using namespace mv::test::cli;
using namespace Qt::Literals::StringLiterals;

namespace
{

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// The record line of the URL `suffix` ends with (its line index in `lines`), or -1.
qsizetype recordOf(const QList<QByteArray> &lines, const QByteArray &suffix)
{
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
        if (lines[i].endsWith(suffix))
            return i + 1;
    return -1;
}

// A record with field `n` replaced (every field ends with the separator "¶").
QByteArray withField(const QByteArray &record, int n, const QByteArray &value)
{
    const QByteArray sep("\xC2\xB6");
    QList<QByteArray> fields;
    for (qsizetype from = 0, at; (at = record.indexOf(sep, from)) >= 0; from = at + sep.size())
        fields << record.mid(from, at - from);
    fields[n] = value;
    QByteArray out;
    for (const QByteArray &f : fields)
        out += f + sep;
    return out;
}

// Text the person reads: printable characters and line ends only.
bool printable(const QByteArray &text)
{
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            return false;
    return QString::fromUtf8(text).toUtf8() == text;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFileInfo::exists(QStringLiteral(MOVREL_CLI_PATH)), MOVREL_CLI_PATH); }

    // A list damaged after a complete copy: the resume tells what it found by file and line,
    // fetches the damaged items again and ends with the same copy.
    void damagedListResumes_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("refetched");
        QTest::newRow("empty level of a waiting page") << u"empty level"_s << u"the level is no number"_s << u"/about.htm"_s;
        QTest::newRow("text level of a waiting image") << u"text level"_s << u"the level is no number"_s
                                                       << u"/images/dot.gif"_s;
        QTest::newRow("list cut inside a record") << u"cut"_s << u"ends inside a record"_s << QString();
        QTest::newRow("random bytes") << u"random"_s << u"line "_s << QString();
    }
    void damagedListResumes()
    {
        QFETCH(QString, damage);
        QFETCH(QString, told);
        QFETCH(QString, refetched);
        SiteServer site(samplesite());
        Cli cli;
        QTemporaryDir out;
        const CliResult first = cli.run({u"get"_s, QString::fromStdString(site.url()), u"--to"_s, out.path()});
        QCOMPARE(first.exitCode, 1); // the sample site's missing page
        const auto reference = treeOf(out.path());
        const QString taskFile = cli.taskFiles().value(0);
        const QString dwn = dwnFileOf(taskFile);
        QByteArray text = readAll(dwn);
        QList<QByteArray> lines = text.split('\n');
        for (QByteArray &l : lines)
            l.chop(1); // the CR
        lines.removeLast();

        int damagedLine = 0;
        if (damage == u"empty level"_s || damage == u"text level"_s) {
            const qsizetype at = recordOf(lines, refetched.toUtf8());
            QVERIFY(at > 0);
            QByteArray record = withField(lines[at], 0, "0"); // waiting again
            lines[at] = withField(record, 4, damage == u"empty level"_s ? QByteArray() : QByteArray("abc"));
            damagedLine = int(at) + 1;
            text = lines.join("\r\n") + "\r\n";
        } else if (damage == u"cut"_s) {
            // Cut in the middle of the 8th record.
            qsizetype offset = 0;
            for (int i = 0; i < 15; ++i)
                offset += lines[i].size() + 2;
            text.truncate(offset + lines[15].size() / 2);
            damagedLine = 16;
        } else {
            std::mt19937 random(12);
            const qsizetype from = text.size() * 2 / 5;
            for (qsizetype i = 0; i < 160; ++i)
                text[from + i] = char(random() & 0xFF);
            text[from + 20] = '\n';
            text[from + 30] = '\x1B';
            text[from + 40] = '\0';
        }
        writeAll(dwn, text);

        site.server.clearRequests();
        const CliResult resumed = cli.run({u"run"_s, taskFile, u"--mode"_s, u"resume"_s});
        QVERIFY2(resumed.finished, qPrintable(resumed.err));
        QCOMPARE(resumed.exitCode, 1);
        const QByteArray err = resumed.err.toUtf8();
        QVERIFY2(printable(err), err.toPercentEncoding(" \n/:.\"'()").constData());
        QVERIFY2(resumed.err.contains(dwn), qPrintable(resumed.err));
        QVERIFY2(resumed.err.contains(told), qPrintable(resumed.err));
        if (damagedLine > 0)
            QVERIFY2(resumed.err.contains(u"line "_s + QString::number(damagedLine)), qPrintable(resumed.err));
        if (!refetched.isEmpty())
            QCOMPARE(site.server.requestsFor(refetched.toStdString()).empty(), false);
        QStringList differs;
        const auto now = treeOf(out.path());
        for (const auto &[name, digest] : now)
            if (!reference.count(name) || reference.at(name) != digest)
                differs << name;
        for (const auto &[name, digest] : reference)
            if (!now.count(name))
                differs << name + u" (missing)"_s;
        QVERIFY2(differs.isEmpty(), qPrintable(differs.join(u", "_s) + u"\n"_s + resumed.err));
        // The mended list is written back: a second resume finds nothing to tell.
        const CliResult again = cli.run({u"run"_s, taskFile, u"--mode"_s, u"resume"_s});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(!again.err.contains(u"damaged"_s) && !again.err.contains(u"ends inside"_s), qPrintable(again.err));
    }

    // Killed a few seconds into a Movrel-mode run: the URL list is already written, and the
    // resumed run ends with the counts of its list and the archive named after the start page.
    void killedRunKeepsCountsAndTitle()
    {
        SiteServer site(samplesite());
        Cli cli;
        site.setDelay(250);
        QProcess process;
        cli.start(process, {u"get"_s, QString::fromStdString(site.url()), u"--connections"_s, u"1"_s});
        QVERIFY(process.waitForStarted());
        const QString dwn = cli.home.path() + u"/Tasks/General/127_0.dwn"_s;
        // Written within a few seconds of the start, the start page parsed by then.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(dwn).split('\n').value(1).startsWith("10\xC2\xB6"), 8000);
        ::kill(pid_t(process.processId()), SIGKILL);
        QVERIFY(process.waitForFinished(10000));
        const QString taskFile = cli.taskFiles().value(0);
        QCOMPARE(taskValue(taskFile, "Status"), u"2"_s);

        site.setDelay(0);
        const CliResult resumed = cli.run({u"run"_s, taskFile, u"--mode"_s, u"resume"_s});
        QCOMPARE(resumed.exitCode, 1);
        QVERIFY2(resumed.out.contains(u"Pages:\n    18 downloaded\n    1 not found\n\nResources:\n    8 downloaded\n    0 not found"_s),
                 qPrintable(resumed.out));
        QVERIFY2(resumed.out.contains(u"/Downloads/Movrel sample site.zip"_s), qPrintable(resumed.out));
        QVERIFY(QFileInfo::exists(cli.home.path() + u"/Downloads/Movrel sample site.zip"_s));
        // The task file's counters are those of its list.
        const std::vector<ListEntry> list = readUrlList(dwnFileOf(taskFile));
        int pages = 0, pagesSaved = 0, pageErrors = 0, resources = 0, resourcesSaved = 0;
        for (const ListEntry &e : list) {
            const bool page = e.fileType == u"HTML"_s;
            (page ? pages : resources) += 1;
            if (e.state == 3 || e.state >= 5)
                (page ? pagesSaved : resourcesSaved) += 1;
            pageErrors += page && e.state == 3 ? 1 : 0;
        }
        QCOMPARE(taskValue(taskFile, "Total Pages").toInt(), pages);
        QCOMPARE(taskValue(taskFile, "Total Resources").toInt(), resources);
        QCOMPARE(taskValue(taskFile, "Pages Saved").toInt(), pagesSaved);
        QCOMPARE(taskValue(taskFile, "Resources Saved").toInt(), resourcesSaved);
        QCOMPARE(taskValue(taskFile, "Page Errors").toInt(), pageErrors);
        QCOMPARE(taskValue(taskFile, "Start Page Title"), u"Movrel sample site"_s);
    }

    // A task file whose name leads out of the Tasks folder: the name is refused with a message,
    // and the run keeps its URL list beside the task file.
    void unsafeTaskNameIsRefused()
    {
        SiteServer site(samplesite());
        Cli cli;
        QTemporaryDir out;
        QCOMPARE(cli.run({u"get"_s, QString::fromStdString(site.url()), u"--to"_s, out.path()}).exitCode, 1);
        const QString taskFile = cli.taskFiles().value(0);
        QByteArray text = readAll(taskFile);
        QVERIFY(text.contains("Task Name=127_0"));
        text.replace("Task Name=127_0", "Task Name=../../../evil");
        writeAll(taskFile, text);
        const QString outside = QDir::cleanPath(QFileInfo(taskFile).path() + u"/../../../evil.dwn"_s);
        QFile::remove(outside);
        QFile::remove(dwnFileOf(taskFile));

        const CliResult again = cli.run({u"run"_s, taskFile, u"--mode"_s, u"restart"_s});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(!QFileInfo::exists(outside), qPrintable(outside));
        QVERIFY(QFileInfo::exists(dwnFileOf(taskFile)));
        QVERIFY2(again.err.contains(u"names its task \"../../../evil\": a task name may not hold"_s), qPrintable(again.err));
        QCOMPARE(taskValue(taskFile, "Task Name"), u"127_0"_s);
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
