// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "tests/fixtures/TestHome.h"

// The "Modern Web" switch in profile files, the shipped profile and the quick task's checks.
#include "core/TMVApp.h"
#include "core/TMVProfile.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "scheduling/MVQuickTask.h"

class TestModernProfile : public QObject
{
    Q_OBJECT

private slots:
    void switchInProfileFile()
    {
        const std::string file = mv::test::home().path() + "p.mvp";
        QVERIFY(mv::writeFileAtomic(file, "[Profile]\r\nProfile Name=Old\r\nUse Start Page Title=1\r\n").ok());
        TMVProfile old;
        old.FileName = file;
        old.ModernWeb = true;
        old.Load();
        QVERIFY(!old.ModernWeb); // a profile of before the switch reads as off
        QVERIFY(old.Save().ok());
        QVERIFY(mv::readWholeFile(file).value().find("Modern Web") == std::string::npos);

        old.ModernWeb = true;
        QVERIFY(old.Save().ok());
        const std::string on = mv::readWholeFile(file).value();
        QVERIFY(on.find("\r\nModern Web=1\r\n") != std::string::npos);
        TMVProfile back;
        back.FileName = file;
        back.Load();
        QVERIFY(back.ModernWeb);
        back.ModernWeb = false; // switched off again: the key goes, the file is as before
        QVERIFY(back.Save().ok());
        QVERIFY(mv::readWholeFile(file).value().find("Modern Web") == std::string::npos);

        // A new file holds the key beside "Use Start Page Title".
        TMVProfile fresh;
        fresh.FileName = mv::test::home().path() + "fresh.mvp";
        fresh.ModernWeb = true;
        QVERIFY(fresh.Save().ok());
        QVERIFY(mv::readWholeFile(fresh.FileName).value().find("Use Start Page Title=0\r\nModern Web=1\r\n")
                != std::string::npos);
    }

    void shippedProfileAndHttpsAddresses()
    {
        FirstRunSetup();
        const std::string shipped = App().ProfilesFolder + "Modern Site.mvp";
        QVERIFY2(mv::fileExists(shipped), shipped.c_str());
        std::unique_ptr<TMVTask> task = CreateQuickTask("https://h.test/docs", "Modern Site", false, true);
        QVERIFY(task);
        QVERIFY(task->Profile.ModernWeb);
        QCOMPARE(task->URL, std::string("https://h.test/docs/"));

        std::string url = "https://h.test/x";
        QVERIFY(!ValidateURL(url)); // the classic check keeps refusing HTTPS
        url = "HTTPS://h.test\\a";
        QVERIFY(ValidateModernURL(url));
        QCOMPARE(url, std::string("https://h.test/a/"));
        url = "ftp://h.test/";
        QVERIFY(!ValidateModernURL(url));
        TQuickTaskPlace classic;
        classic.modernWeb = false;
        QVERIFY(!CreateQuickTask("https://h.test/", "Modern Site", false, true, classic));
    }
};

MOVREL_TEST_MAIN(TestModernProfile)
#include "tst_modernprofile.moc"
