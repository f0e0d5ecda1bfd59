// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QFile>

#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVQuickTask.h"
#include "tests/fixtures/TestHome.h"

using namespace Qt::Literals::StringLiterals;

// The address check and the quick task of the main window's GO button, the drop paths and the
// command line.
class TestQuickTask : public QObject
{
    Q_OBJECT

    ConsoleUserInterface ui{nullptr, false};

    static void touch(const std::string &path)
    {
        mv::forceDirectories(mv::extractFilePath(path));
        QFile f(QString::fromStdString(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    void init()
    {
        mv::test::home().renew();
        ResetApp();
        ui.setQuiet(true);
        ui.messages.clear();
        SetUI(&ui);
    }
    void cleanup() { SetUI(nullptr); }

    void validateURL_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("output");
        QTest::newRow("no scheme, no path") << u"site.test"_s << true << u"http://site.test/"_s;
        QTest::newRow("no scheme, a document") << u"site.test/x.htm"_s << true << u"http://site.test/x.htm"_s;
        QTest::newRow("a folder without its slash") << u"http://h/a/docs"_s << true << u"http://h/a/docs/"_s;
        QTest::newRow("scheme in capitals") << u"HTTP://H/Dir"_s << true << u"HTTP://H/Dir/"_s;
        QTest::newRow("a query keeps its end") << u"http://h/find?q=a&amp;n=2"_s << true << u"http://h/find?q=a&n=2"_s;
        QTest::newRow("backslashes") << u"http:\\\\h\\a\\b.htm"_s << true << u"http://h/a/b.htm"_s;
        QTest::newRow("with a port") << u"127.0.0.1:8080"_s << true << u"http://127.0.0.1:8080/"_s;
        QTest::newRow("ftp") << u"ftp://h/x.gif"_s << false << u""_s;
        QTest::newRow("https") << u"https://h/"_s << false << u""_s;
        QTest::newRow("a drive is a file") << u"C:\\site\\index.htm"_s << false << u""_s;
        QTest::newRow("no host") << u"http:///x.htm"_s << false << u""_s;
        // Each of these once became a task (one of them named "[").
        QTest::newRow("words") << u"not a url"_s << false << u""_s;
        QTest::newRow("a port too high") << u"http://127.0.0.1:99999/"_s << false << u""_s;
        QTest::newRow("an IPv6 address left open") << u"http://[::1"_s << false << u""_s;
        QTest::newRow("a broken scheme and a blank") << u"htp:/broken url"_s << false << u""_s;
        QTest::newRow("an IPv6 address") << u"http://[::1]:8080/a/"_s << true << u"http://[::1]:8080/a/"_s;
    }
    void validateURL()
    {
        QFETCH(QString, input);
        QFETCH(bool, accepted);
        QFETCH(QString, output);
        std::string url = input.toStdString();
        QCOMPARE(ValidateURL(url), accepted);
        if (accepted) {
            QCOMPARE(QString::fromStdString(url), output);
            QVERIFY(ui.messages.empty());
        } else {
            QCOMPARE(ui.messages.size(), size_t(1));
            QCOMPARE(ui.messages[0].text, std::string("Invalid URL."));
            QCOMPARE(ui.messages[0].type, TMsgDlgType::mtError);
        }
    }

    void customTaskTakesTheProfileFileDefaults()
    {
        auto task = CreateQuickTask("http://www.example.test/", "", false, false);
        QVERIFY(task);
        QCOMPARE(task->Name, std::string("example"));
        QCOMPARE(task->FileName, App().TasksFolder + "General/example.mvt");
        QCOMPARE(task->URL, std::string("http://www.example.test/"));
        QCOMPARE(task->Profile.Name, std::string("Custom"));
        QCOMPARE(int(task->Profile.PageLocation), 1);
        QCOMPARE(int(task->Profile.ResourceLocation), 2);
        QCOMPARE(task->Profile.Depth, -1);
        QCOMPARE(int(task->Profile.AggressiveParser), 1);
        QVERIFY(task->Profile.UseStartPageTitle);
        QVERIFY(!task->IntranetMode);
        QCOMPARE(task->Destination, mv::includeTrailingPathDelimiter(App().GetDownloadsFolder()) + "example.zip");
        QCOMPARE(task->RunMode, RunMode::Rerun);
        // Nothing is written before the task is scheduled.
        QVERIFY(!mv::fileExists(task->FileName));
    }

    void namesAndArchivesAreMadeUnique()
    {
        touch(App().TasksFolder + "General/news_example.mvt");
        touch(mv::includeTrailingPathDelimiter(App().GetDownloadsFolder()) + "news_example(0).zip");
        touch(mv::includeTrailingPathDelimiter(App().GetDownloadsFolder()) + "news_example(0)(0).zip");
        auto task = CreateQuickTask("http://news.example.org/", "", false, false);
        QVERIFY(task);
        QCOMPARE(task->Name, std::string("news_example(0)"));
        QCOMPARE(task->Destination,
                 mv::includeTrailingPathDelimiter(App().GetDownloadsFolder()) + "news_example(0)(1).zip");
    }

    void placeModeAndMap()
    {
        App().LastCategory = "Work";
        auto intranet = CreateQuickTask("http://h.test/a/", "", true, true);
        QVERIFY(intranet);
        QVERIFY(intranet->IntranetMode);
        QCOMPARE(intranet->Destination, App().GetIntranetFolder());
        QCOMPARE(intranet->FileName, App().TasksFolder + "Work/h_test.mvt");
        QCOMPARE(intranet->RunMode, RunMode::Map);

        TQuickTaskPlace place;
        place.category = "Sites";
        place.name = "mine";
        place.intranetRoot = "/tmp/copy/";
        auto named = CreateQuickTask("http://h.test/", "", false, true, place);
        QCOMPARE(named->FileName, App().TasksFolder + "Sites/mine.mvt");
        QCOMPARE(named->Destination, std::string("/tmp/copy/"));

        TQuickTaskPlace archive;
        archive.targetArchive = "/tmp/chosen.zip";
        auto zipped = CreateQuickTask("http://h.test/", "", false, false, archive);
        QCOMPARE(zipped->Destination, std::string("/tmp/chosen.zip"));
        QVERIFY(!zipped->Profile.UseStartPageTitle);
    }

    void namedProfileIsLoadedAndTheAddressChecked()
    {
        mv::IniFile profile(mv::profileFilePath("Shallow"));
        profile.writeString("Profile", "Profile Name", "Shallow");
        profile.writeInteger("Profile", "Depth", 2);
        profile.writeString("Profile", "URL Filters Exclude", "[AL]cgi-bin");
        QVERIFY(profile.save());

        auto task = CreateQuickTask("site.test/docs", "Shallow", false, false);
        QVERIFY(task);
        QCOMPARE(task->URL, std::string("http://site.test/docs/"));
        QCOMPARE(task->Profile.Name, std::string("Shallow"));
        QCOMPARE(task->Profile.Depth, 2);
        QCOMPARE(int(task->Profile.PageLocation), 1);
        QCOMPARE(task->Profile.ExcludeFilters, std::vector<std::string>{"[AL]cgi-bin"});
        QCOMPARE(task->Profile.FileName, task->FileName);

        QVERIFY(!CreateQuickTask("ftp://site.test/", "Shallow", false, false));
        QCOMPARE(ui.messages.size(), size_t(1));
        QCOMPARE(ui.messages[0].text, std::string("Invalid URL."));
    }

    void scheduledNowAndSaved()
    {
        auto task = CreateQuickTask("http://h.test/", "", false, true);
        QVERIFY(task);
        QVERIFY(ScheduleQuickTask(*task));
        QCOMPARE(task->Schedule, std::string("Now"));
        QCOMPARE(task->Status, TaskStatus::Scheduled);
        TMVTask loaded;
        loaded.FileName = task->FileName;
        loaded.Load();
        QCOMPARE(loaded.Name, std::string("h_test"));
        QCOMPARE(loaded.Schedule, std::string("Now"));
        QCOMPARE(loaded.Status, TaskStatus::Scheduled);
        QCOMPARE(loaded.Profile.Name, std::string("Custom"));
        QVERIFY(loaded.IntranetMode);
        QCOMPARE(App().LoadActiveTaskPaths(), std::vector<std::string>{task->FileName});
    }
};

MOVREL_TEST_MAIN(TestQuickTask)
#include "tst_quicktask.moc"
