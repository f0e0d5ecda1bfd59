// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <algorithm>
#include <optional>

#include <QStandardPaths>

#include "tests/archive/ZipTestUtil.h"
#include "tests/cli/CliHarness.h"
#include "tests/fixtures/TestHome.h"

#include <unistd.h>

using namespace mv::test;
using namespace mv::test::cli;
using namespace Qt::Literals::StringLiterals;

namespace
{

constexpr int Error = 3, Downloading = 1, Queued = 2;

// A site of images that do not compress: a start page and `count` images of `size` bytes,
// with one more of `bigSize` bytes when that is not 0, and with `slow` a first image that
// takes three seconds to arrive (it is still coming when the disk fills).
class ImageSite
{
public:
    ImageSite(int count, int size, int bigSize, bool slow = false)
    {
        QByteArray page = "<HTML><BODY>";
        if (slow) {
            const QByteArray body = zip::noise(80000, 99);
            server.route("/img/slow.gif", [body](const HttpRequest &request) {
                int64_t from = 0;
                const QByteArray range = QByteArray::fromStdString(request.header("Range")).toLower();
                if (range.startsWith("bytes="))
                    from = std::min<int64_t>(range.mid(6).split('-').value(0).toLongLong(), body.size());
                HttpResponse answer = HttpResponse::ok(body.mid(from), "image/gif");
                if (from > 0) {
                    answer.statusLine = "HTTP/1.0 206 Partial Content";
                    answer.headers.push_back("Content-Range: bytes " + std::to_string(from) + "-"
                                             + std::to_string(body.size() - 1) + "/" + std::to_string(body.size()));
                }
                answer.pieceSize = 500;
                answer.pieceDelayMs = 20;
                return answer;
            });
            page += "<IMG SRC=\"/img/slow.gif\">";
        }
        for (int i = 0; i < count + (bigSize > 0 ? 1 : 0); ++i) {
            const bool big = i == count;
            const std::string path = big ? "/img/big.gif" : "/img/f" + std::to_string(i) + ".gif";
            HttpResponse answer = HttpResponse::ok(zip::noise(big ? bigSize : size, uint32_t(i + 1)), "image/gif");
            if (big && slow)
                answer.headDelayMs = 400; // the slow image is well on its way when this one fills the disk
            server.respond(path, answer);
            page += "<IMG SRC=\"" + QByteArray::fromStdString(path) + "\">";
        }
        server.respond("/", HttpResponse::ok(page + "</BODY></HTML>"));
    }
    TestHttpServer server;
};

// A tmpfs of a given size mounted on a fresh folder while it lives; mounting needs root.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &size)
    {
        if (::geteuid() != 0)
            return;
        m_mounted =
            zip::runTool(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size="_s + size, u"tmpfs"_s, m_dir.path()})
                .exitCode
            == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            (void)zip::runTool(u"umount"_s, {u"-l"_s, m_dir.path()});
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    bool resize(const QString &size) const
    {
        return zip::runTool(u"mount"_s, {u"-o"_s, u"remount,size="_s + size, m_dir.path()}).exitCode == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// movrel-cli in a home of its own, with a Temp folder of its own, optionally under a
// file-size limit.
struct Runner {
    QString home, tmp;
    CliResult run(const QStringList &args, qint64 fileSizeLimit = 0) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"MOVREL_HOME"_s, home);
        env.insert(u"TMPDIR"_s, tmp);
        QProcess process;
        process.setProcessEnvironment(env);
        if (fileSizeLimit > 0) {
            process.setProgram(QStandardPaths::findExecutable(u"prlimit"_s));
            process.setArguments(
                QStringList{u"--fsize="_s + QString::number(fileSizeLimit), QStringLiteral(MOVREL_CLI_PATH)} + args);
        } else {
            process.setProgram(QStringLiteral(MOVREL_CLI_PATH));
            process.setArguments(args);
        }
        process.start();
        return Cli::finish(process, 120000);
    }
    QStringList files(const QString &folder, const QString &pattern) const
    {
        QStringList found;
        QDirIterator it(folder, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        found.sort();
        return found;
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files of an archive, unpacked, with their digests.
std::map<QString, QByteArray> archiveTree(const QString &archive, const QString &into)
{
    if (zip::runTool(u"unzip"_s, {u"-q"_s, u"-o"_s, archive, u"-d"_s, into}).exitCode != 0)
        return {};
    return treeOf(into);
}

} // namespace

// A run whose disk fills: it stops as "Download Stopped" with "Disk full: ..." and exit status
// 3, with the URL list and the task file saved, the archive whole, no file cut short; a resume
// with room again completes into the same archive.
class TestDiskFull : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFileInfo::exists(QStringLiteral(MOVREL_CLI_PATH)), MOVREL_CLI_PATH); }

    void fullDiskStopsAndResumes_data()
    {
        QTest::addColumn<bool>("movrelMode");
        QTest::addColumn<bool>("paced");
        QTest::addColumn<int>("count");       // images of the site
        QTest::addColumn<int>("size");        // bytes of each
        QTest::addColumn<int>("bigSize");     // one more image of this size, 0 none
        QTest::addColumn<qint64>("limit");    // file-size limit; 0: a small disk instead
        QTest::addColumn<QString>("disk");    // size of the small disk
        QTest::addColumn<QString>("culprit"); // the file the message names, below the home or the folder
        QTest::addColumn<bool>("slow");       // one image still arriving when the disk fills

        QTest::newRow("folder, file-size limit")
            << false << false << 30 << 20000 << 400000 << qint64(300000) << QString() << u"127.0.0.1/img/big.gif"_s << false;
        QTest::newRow("folder, a transfer broken off")
            << false << false << 30 << 20000 << 400000 << qint64(300000) << QString() << u"127.0.0.1/img/big.gif"_s
            << true;
        QTest::newRow("Movrel, file-size limit")
            << true << false << 30 << 20000 << 0 << qint64(300000) << QString() << u"Downloads/127_0.zip"_s << false;
        QTest::newRow("Movrel paced, file-size limit")
            << true << true << 8 << 60000 << 0 << qint64(200000) << QString() << u"Downloads/127_0.zip"_s << false;
        QTest::newRow("folder, small disk")
            << false << false << 40 << 20000 << 0 << qint64(0) << u"700k"_s << QString() << false;
        QTest::newRow("Movrel, small disk") << true << false << 40 << 20000 << 0 << qint64(0) << u"700k"_s << QString() << false;
    }

    void fullDiskStopsAndResumes()
    {
        QFETCH(bool, movrelMode);
        QFETCH(bool, paced);
        QFETCH(int, count);
        QFETCH(int, size);
        QFETCH(int, bigSize);
        QFETCH(qint64, limit);
        QFETCH(QString, disk);
        QFETCH(QString, culprit);
        QFETCH(bool, slow);
        if (limit > 0 && QStandardPaths::findExecutable(u"prlimit"_s).isEmpty())
            QSKIP("prlimit is not installed");
        std::optional<SmallDisk> small;
        if (limit == 0) {
            small.emplace(disk);
            if (!small->mounted())
                QSKIP("a tmpfs cannot be mounted here (not root, or no permission)");
        }

        ImageSite site(count, size, bigSize, slow);
        const QString url = QString::fromStdString(site.server.url("/"));
        QTemporaryDir tmp, refHome, refOut, refTmp, ownHome, ownOut;
        // On the small disk: the home (tasks, URL lists, the archives) and the copy's folder.
        const QString home = small ? small->path() + u"/home"_s : ownHome.path();
        const QString out = small ? small->path() + u"/out"_s : ownOut.path();
        QDir().mkpath(home);
        QStringList get{u"get"_s, url};
        if (!movrelMode)
            get << u"--to"_s << out;
        if (paced)
            get << u"--paced"_s;

        // What a run with room makes.
        Runner reference{refHome.path(), refTmp.path()};
        QStringList refGet = get;
        if (!movrelMode)
            refGet[3] = refOut.path();
        const CliResult whole = reference.run(refGet);
        QCOMPARE(whole.exitCode, 0);

        Runner runner{home, tmp.path()};
        const CliResult stopped = runner.run(get, limit);
        QVERIFY2(stopped.finished, qPrintable(stopped.err));
        QCOMPARE(stopped.exitCode, 3);
        QVERIFY2(stopped.err.contains(u"Disk full: "_s), qPrintable(stopped.err));
        if (!culprit.isEmpty()) {
            const QString named = (movrelMode ? home : out) + u"/"_s + culprit;
            QVERIFY2(stopped.err.contains(u"Disk full: "_s + named), qPrintable(stopped.err));
        }
        QVERIFY2(!stopped.out.contains(u"Completed"_s), qPrintable(stopped.out));

        // The task is stopped, its URL list saved with nothing in progress and nothing failed
        // because of the disk; the reserve that made room for them is gone.
        const QStringList tasks = runner.files(home + u"/Tasks"_s, u"*.mvt"_s);
        QCOMPARE(tasks.size(), 1);
        const QString taskFile = tasks[0];
        QCOMPARE(taskValue(taskFile, "Status"), u"3"_s);
        const std::vector<ListEntry> list = readUrlList(dwnFileOf(taskFile));
        QVERIFY(!list.empty());
        for (const ListEntry &e : list) {
            QVERIFY2(e.state != Downloading && e.state != Queued && e.state != Error,
                     qPrintable(e.url + u" "_s + QString::number(e.state) + u" "_s + e.result));
        }
        QCOMPARE(runner.files(home, u"*.reserve"_s), QStringList());

        const std::map<QString, QByteArray> expected =
            movrelMode ? archiveTree(runner.files(refHome.path() + u"/Downloads"_s, u"*.zip"_s).value(0),
                                     refOut.path() + u"/unpacked"_s)
                       : treeOf(refOut.path());
        QCOMPARE(expected.size(), size_t(count + 1 + (bigSize > 0 ? 1 : 0) + (slow ? 1 : 0)));
        QString archive;
        if (movrelMode) {
            // The archive is whole up to its last whole entry, and holds only whole files.
            // The Temp folder lies below the home, on the same small disk: it may fill before
            // the first file is packed, and then there is no archive yet.
            const QStringList archives = runner.files(home + u"/Downloads"_s, u"*"_s);
            QVERIFY(archives.size() <= 1);
            if (archives.isEmpty()) {
                QVERIFY2(small && stopped.err.contains(u"Disk full: "_s + home + u"/Temp/"_s), qPrintable(stopped.err));
            } else {
                archive = archives[0];
                QVERIFY(zip::unzipTestPasses(archive.toStdString()));
                const std::map<QString, QByteArray> part = archiveTree(archive, tmp.path() + u"/part"_s);
                QVERIFY2(part.size() < expected.size(), "the disk never filled");
                for (const auto &[name, digest] : part)
                    QVERIFY2(expected.count(name) && expected.at(name) == digest, qPrintable(name));
            }
        } else {
            // No file cut short stays behind, but for a transfer that the stop broke off: what
            // arrived of it is kept, as the start of the file, for the resume to continue, and
            // its URL says how much arrived.
            const std::map<QString, QByteArray> part = treeOf(out);
            QVERIFY2(part.size() < expected.size(), "the disk never filled");
            for (const auto &[name, digest] : part) {
                QVERIFY2(expected.count(name), qPrintable(name));
                if (expected.at(name) == digest)
                    continue;
                const QByteArray kept = fileBytes(out + u"/"_s + name);
                const QByteArray whole = fileBytes(refOut.path() + u"/"_s + name);
                QVERIFY2(!kept.isEmpty() && kept.size() < whole.size() && whole.startsWith(kept), qPrintable(name));
                const QString path = name.mid(name.indexOf(u'/'));
                const auto entry = std::find_if(list.begin(), list.end(), [&](const ListEntry &e) {
                    return e.url.endsWith(path);
                });
                QVERIFY2(entry != list.end(), qPrintable(name));
                QCOMPARE(entry->result, u"Incomplete (%1 bytes)"_s.arg(kept.size()));
            }
            if (slow)
                QVERIFY2(part.count(u"127.0.0.1/img/slow.gif"_s) && part.at(u"127.0.0.1/img/slow.gif"_s)
                                                                      != expected.at(u"127.0.0.1/img/slow.gif"_s),
                         "the slow image was not broken off");
        }

        // With room again, the resume completes, into the same archive.
        if (small)
            QVERIFY(small->resize(u"16m"_s));
        const CliResult resumed = runner.run({u"run"_s, taskFile, u"--mode"_s, u"resume"_s});
        QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.err));
        QCOMPARE(taskValue(taskFile, "Status"), movrelMode ? u"6"_s : u"7"_s);
        if (movrelMode) {
            if (archive.isEmpty())
                archive = runner.files(home + u"/Downloads"_s, u"*"_s).value(0);
            QCOMPARE(runner.files(home + u"/Downloads"_s, u"*"_s), QStringList{archive});
            QVERIFY(zip::unzipTestPasses(archive.toStdString()));
            QCOMPARE(archiveTree(archive, tmp.path() + u"/resumed"_s), expected);
        } else {
            QCOMPARE(treeOf(out), expected);
        }
        // The image broken off was continued where it stopped, not fetched again.
        if (slow) {
            const std::vector<HttpRequest> asked = site.server.requestsFor("/img/slow.gif");
            QVERIFY(std::any_of(asked.begin(), asked.end(), [](const HttpRequest &r) {
                const QByteArray range = QByteArray::fromStdString(r.header("Range")).toLower();
                return r.method == "GET" && range.startsWith("bytes=") && !range.startsWith("bytes=0-");
            }));
        }
    }
};

MOVREL_TEST_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
