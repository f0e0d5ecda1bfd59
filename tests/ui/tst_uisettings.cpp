// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "tests/fixtures/TestHome.h"
#include "tests/ui/UiTest.h"
#include "ui/MVGuiUserInterface.h"
#include "ui/MVOptions.h"
#include "ui/MVRuleWidgets.h"
#include "ui/MVdlgEditProfile.h"
#include "ui/MVdlgEditURLFilter.h"

namespace
{

void writeProfile(const std::string &name, int pageLocation)
{
    mv::IniFile ini(App().ProfilesFolder + name + ".mvp");
    ini.writeString("Profile", "Profile Name", name);
    ini.writeInteger("Profile", "Page Location", pageLocation);
    ini.writeInteger("Profile", "Aggressive Parser", 2);
    ini.writeInteger("Profile", "Page File Size Max", 5000);
    ini.writeString("Profile", "URL Filters Exclude", "[AL]cgi");
    QVERIFY(ini.save().ok());
}

TMVProfile readProfile(const std::string &name)
{
    TMVProfile p;
    p.FileName = App().ProfilesFolder + name + ".mvp";
    p.Load();
    return p;
}

int rowOf(QListWidget *list, const QString &text)
{
    for (int k = 0; k < list->count(); ++k)
        if (list->item(k)->text() == text)
            return k;
    return -1;
}

} // namespace

// The profile editor and the options dialog.
class TestSettingsDialogs : public QObject
{
    Q_OBJECT

    mv::GuiUserInterface m_ui;
    std::unique_ptr<mv::test::ModalAnswerer> m_modal;

private slots:
    void init()
    {
        mv::test::home().renew();
        ResetApp();
        FirstRunSetup();
        // The profiles of each test's own, without the starter profiles of the first run.
        QDir(QString::fromStdString(App().ProfilesFolder)).removeRecursively();
        mv::forceDirectories(App().ProfilesFolder);
        SetUI(&m_ui);
        m_modal = std::make_unique<mv::test::ModalAnswerer>();
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
    }
    void cleanup()
    {
        m_modal.reset();
        SetUI(nullptr);
    }

    void movingAwayAsksToSave_data()
    {
        QTest::addColumn<int>("change"); // 0 location, 1 filter removed, 2 filter edited, 3 none
        QTest::addColumn<bool>("yes");
        QTest::newRow("location, yes") << 0 << true;
        QTest::newRow("location, no") << 0 << false;
        QTest::newRow("filter removed, yes") << 1 << true;
        QTest::newRow("filter edited, yes") << 2 << true;
        QTest::newRow("nothing changed") << 3 << true;
    }
    void movingAwayAsksToSave()
    {
        QFETCH(int, change);
        QFETCH(bool, yes);
        writeProfile("Alpha", 0);
        writeProfile("Beta", 1);
        TdlgEditProfile dialog;
        dialog.show();
        QCOMPARE(dialog.lvProfiles->count(), 2);
        dialog.lvProfiles->setCurrentRow(rowOf(dialog.lvProfiles, QStringLiteral("Alpha")));
        QCOMPARE(dialog.edProfileName->text(), QStringLiteral("Alpha"));
        QVERIFY(dialog.rbPageLocation[0]->isChecked());
        QVERIFY(!dialog.Model().Dirty); // showing a profile changes nothing
        if (change == 0) {
            dialog.rbPageLocation[2]->click();
        } else {
            dialog.ExFilters->lbFilters->setCurrentRow(0);
            if (change == 1) {
                dialog.ExFilters->btnRemove->click();
            } else if (change == 2) {
                m_modal->onDialog([](QDialog *d) {
                    auto *f = qobject_cast<TdlgEditURLFilter *>(d);
                    f->edURLFilter->setText(QStringLiteral("[AL]cgi-bin"));
                    f->btnOK->click();
                });
                dialog.ExFilters->btnEditClick();
            }
        }
        m_modal->answer(yes ? QMessageBox::Yes : QMessageBox::No);
        dialog.lvProfiles->setCurrentRow(rowOf(dialog.lvProfiles, QStringLiteral("Beta")));
        QCOMPARE(dialog.edProfileName->text(), QStringLiteral("Beta"));
        QVERIFY(dialog.rbPageLocation[1]->isChecked());
        const TMVProfile alpha = readProfile("Alpha");
        if (change == 3) {
            QVERIFY(m_modal->texts.isEmpty());
            return;
        }
        QCOMPARE(m_modal->texts, QStringList{QStringLiteral("Save changes to profile: Alpha?")});
        const std::vector<std::string> filters[] = {{"[AL]cgi"}, {}, {"[AL]cgi-bin"}};
        QCOMPARE(alpha.PageLocation, yes && change == 0 ? 2 : 0);
        QCOMPARE(alpha.ExcludeFilters, yes ? filters[change == 0 ? 0 : change] : filters[0]);
        // Fields without controls are written back as they were.
        QCOMPARE(alpha.AggressiveParser, 2);
        QCOMPARE(alpha.PageSizeMax, 5000);
    }

    void newRenameAndDelete()
    {
        writeProfile("Alpha", 0);
        TdlgEditProfile dialog;
        dialog.show();
        dialog.btnProfileNewClick();
        QCOMPARE(dialog.lvProfiles->currentItem()->text(), QStringLiteral("New Profile"));
        QCOMPARE(dialog.edProfileName->text(), QStringLiteral("New Profile"));
        QVERIFY(dialog.rbPageLocation[1]->isChecked()); // the defaults of a new profile
        QVERIFY(dialog.rbAllLevels->isChecked());
        dialog.cbModernWeb->click();
        dialog.lvProfiles->currentItem()->setText(QStringLiteral("Mine"));
        QVERIFY(mv::fileExists(App().ProfilesFolder + "Mine.mvp"));
        QVERIFY(!mv::fileExists(App().ProfilesFolder + "New Profile.mvp"));
        const TMVProfile mine = readProfile("Mine");
        QCOMPARE(mine.Name, std::string("Mine"));
        QVERIFY(mine.ModernWeb);
        QCOMPARE(mine.Depth, -1);
        QVERIFY(!dialog.Model().Dirty);

        // A name that is no file name stays out of the folder.
        dialog.lvProfiles->currentItem()->setText(QStringLiteral("../Mine"));
        QCOMPARE(m_modal->texts.size(), qsizetype(1));
        QCOMPARE(dialog.lvProfiles->currentItem()->text(), QStringLiteral("Mine"));
        QVERIFY(!mv::fileExists(App().ProfilesFolder + "../Mine.mvp"));

        dialog.btnProfileDeleteClick();
        QVERIFY(!mv::fileExists(App().ProfilesFolder + "Mine.mvp"));
        QCOMPARE(dialog.lvProfiles->count(), 1);
        QCOMPARE(dialog.lvProfiles->item(0)->text(), QStringLiteral("Alpha"));
    }

    void starterProfilesAtFirstRun()
    {
        mv::test::home().renew();
        ResetApp();
        mv::forceDirectories(App().ProfilesFolder);
        QVERIFY(mv::writeFileAtomic(App().ProfilesFolder + "Whole Site.mvp", "[Profile]\nProfile Name=Mine\n").ok());
        QVERIFY(FirstRunSetup());
        for (const char *name : {"Whole Site", "This Page and Its Pictures", "Two Levels Deep"})
            QVERIFY2(mv::fileExists(App().ProfilesFolder + name + ".mvp"), name);
        // A profile of the user's own is never replaced.
        QCOMPARE(readProfile("Whole Site").Name, std::string("Mine"));
        const TMVProfile two = readProfile("Two Levels Deep");
        QCOMPARE(two.Depth, 2);
        QCOMPARE(two.PageLocation, 1);
        TdlgEditProfile dialog;
        QVERIFY(dialog.lvProfiles->count() >= 4);
    }

    void proxyOfferFromTheEnvironment()
    {
        qputenv("http_proxy", "http://ann:secret@proxy.example.net:8080/");
        auto answerWith = [this](QMessageBox::StandardButton b) { m_modal->answer(b); };
        {
            TdlgOptions dialog;
            dialog.Model().DesktopProxy = [] { return std::string(); };
            answerWith(QMessageBox::No);
            dialog.show();
            QTRY_COMPARE(m_modal->texts.size(), qsizetype(1));
            QCOMPARE(m_modal->texts.front(),
                     QStringLiteral("Movrel has determined that Internet Explorer uses the following proxy server to "
                                    "access the Internet\nproxy.example.net:8080\n\nMovrel will most likely also "
                                    "need to use this proxy server to access the Internet\nDo you want to set this "
                                    "proxy server for Movrel also?"));
            QCOMPARE(dialog.PageControl1->currentIndex(), 2);
            QVERIFY(!dialog.cbProxy->isChecked());
            // No: asked again at the next activation.
            dialog.FormActivate();
            QCOMPARE(m_modal->texts.size(), qsizetype(2));
            answerWith(QMessageBox::Yes);
            dialog.FormActivate();
            QCOMPARE(m_modal->texts.size(), qsizetype(3));
            QVERIFY(dialog.cbProxy->isChecked());
            QCOMPARE(dialog.edAddress->text(), QStringLiteral("proxy.example.net"));
            QCOMPARE(dialog.edPort->text(), QStringLiteral("8080"));
            QVERIFY(dialog.edAddress->isEnabled());
            // Once checked, nothing more is offered.
            dialog.FormActivate();
            QCOMPARE(m_modal->texts.size(), qsizetype(3));
            dialog.TransparentButton2Click();
        }
        QVERIFY(App().UseProxy);
        QCOMPARE(App().ProxyAddress, std::string("proxy.example.net"));
        QCOMPARE(App().ProxyPort, std::string("8080"));
        // The credentials in the variable were neither shown nor taken.
        QCOMPARE(App().ProxyAuthorization, std::string());

        // Without the variable, the desktop's setting is offered.
        qunsetenv("http_proxy");
        App().SetUseProxy(false);
        m_modal->clear();
        TdlgOptions desktop;
        desktop.Model().DesktopProxy = [] { return std::string("desk.example.org:3128"); };
        desktop.show();
        QTRY_COMPARE(m_modal->texts.size(), qsizetype(1));
        QVERIFY(m_modal->texts.front().contains(QStringLiteral("\ndesk.example.org:3128\n")));
    }

    void okWritesTheSettings_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("storedAddress");
        QTest::addColumn<QString>("storedAuthorization");
        QTest::newRow("http:// stripped") << QStringLiteral("  http://proxy.local ") << QStringLiteral("ann")
                                          << QStringLiteral("pw") << QStringLiteral("proxy.local")
                                          << QStringLiteral("ann:pw");
        QTest::newRow("user without password") << QStringLiteral("proxy.local") << QStringLiteral("ann") << QString()
                                               << QStringLiteral("proxy.local") << QString();
        QTest::newRow("HTTP:// kept") << QStringLiteral("HTTP://proxy.local") << QString() << QStringLiteral("pw")
                                      << QStringLiteral("HTTP://proxy.local") << QString();
    }
    void okWritesTheSettings()
    {
        QFETCH(QString, address);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, storedAddress);
        QFETCH(QString, storedAuthorization);
        App().SetProxyAuthorization("old:one");
        {
            TdlgOptions dialog;
            dialog.Model().DesktopProxy = [] { return std::string(); };
            dialog.show();
            QCOMPARE(dialog.edProxyUsername->text(), QStringLiteral("old"));
            QCOMPARE(dialog.edProxyPassword->text(), QStringLiteral("one"));
            dialog.cbProxy->click();
            dialog.edAddress->setText(address);
            dialog.edPort->setText(QStringLiteral(" 3128 "));
            dialog.edProxyUsername->setText(user);
            dialog.edProxyPassword->setText(password);
            dialog.cbFastMode->click();
            dialog.edCAFile->setText(QStringLiteral("/etc/private-ca.pem"));
            dialog.cmbUserAgent->setEditText(QStringLiteral("Anonymous"));
            dialog.edMaxURLHistory->setValue(7);
            // Typing in the unzip folder selects its "Folder"; typing in the downloads folder does not.
            dialog.rbLastUnzipFolder->click();
            dialog.rbLastZipFolder->click();
            QTest::keyClicks(dialog.edDownloadsFolder, QStringLiteral("x"));
            QVERIFY(dialog.rbLastUnzipFolder->isChecked());
            QTest::keyClicks(dialog.edUnzipFolder, QStringLiteral("/srv/unzip"));
            QVERIFY(dialog.rbUnzipFolder->isChecked());
            QVERIFY(dialog.rbLastZipFolder->isChecked());
            dialog.edZipFolder->blockSignals(true);
            dialog.edZipFolder->setText(QStringLiteral("/srv/zip"));
            dialog.edZipFolder->blockSignals(false);
            dialog.TransparentButton2Click();
        }
        ResetApp(); // everything comes back from the store
        QCOMPARE(QString::fromStdString(App().ProxyAddress), storedAddress);
        QCOMPARE(App().ProxyPort, std::string("3128"));
        QCOMPARE(QString::fromStdString(App().ProxyAuthorization), storedAuthorization);
        QVERIFY(App().UseProxy);
        QVERIFY(App().FastMode);
        QCOMPARE(App().UserAgent, std::string());
        QCOMPARE(App().MaxURLHistory, 7);
        QCOMPARE(ReadSetting(SettingsKey, "CA File", std::string()), std::string("/etc/private-ca.pem"));
        QCOMPARE(ReadSetting(SettingsKey, "Unzip Folder", std::string()), std::string("/srv/unzip"));
        QCOMPARE(ReadSetting(SettingsKey, "Last Unzip Folder", true), false);
        // A folder whose "Folder" button is not selected is not written.
        QCOMPARE(ReadSetting(SettingsKey, "Zip Folder", std::string("none")), std::string("none"));
        QCOMPARE(ReadSetting(SettingsKey, "Last Zip Folder", false), true);
    }

    void cancelWritesNothingAndClearAsks()
    {
        bool cleared = false;
        {
            TdlgOptions dialog;
            dialog.Model().DesktopProxy = [] { return std::string(); };
            dialog.OnClearURLHistory = [&cleared] { cleared = true; };
            dialog.show();
            m_modal->answer(QMessageBox::No);
            dialog.btnURLHistoryClearClick();
            QVERIFY(!cleared);
            m_modal->answer(QMessageBox::Yes);
            dialog.btnURLHistoryClear->click();
            QVERIFY(cleared);
            QCOMPARE(m_modal->texts.front(), QStringLiteral("Clear all items in your recently typed URL's list?"));
            dialog.cbNoAds->click();
            dialog.edAddress->setText(QStringLiteral("changed"));
            dialog.btnCancel->click();
        }
        ResetApp();
        QVERIFY(!App().NoAds);
        QCOMPARE(App().ProxyAddress, std::string());
    }
};

MOVREL_TEST_MAIN(TestSettingsDialogs)
#include "tst_uisettings.moc"
