// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "tests/fixtures/TestHome.h"

// The settings object, the store it writes to and a task whose counters it resets.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MVFolders.h"
#include "platform/MVRegistry.h"
#include "platform/MVSecrets.h"

namespace
{

// The helpers below read the store directly through this path, past the settings object, so a test
// can tell what was written from what the object only holds in memory.
std::string settingsPath()
{
    return mv::programKeyPath(SettingsKey);
}

// Gives the value names in the order in which the store lists them; the check in
// defaultsWithoutSettingsKey depends on that order.
std::vector<std::string> settingNames()
{
    std::vector<std::string> names;
    for (const auto &[name, value] : mv::RegistryStore::instance().values(settingsPath()))
        names.push_back(name);
    return names;
}

// Keeps the stored type along with the value. A missing value compares unequal to any RegValue,
// but the tests that use -> on the result need the value to be there.
std::optional<mv::RegValue> stored(const std::string &name)
{
    return mv::RegistryStore::instance().value(settingsPath(), name);
}

// The raw file on disk, so a test can search it for text that must not be there. A failed read
// gives an empty string.
std::string storeFileText()
{
    return mv::readWholeFile(mv::RegistryStore::instance().filePath()).valueOr(std::string());
}

// QCOMPARE can print a QString, so a failed comparison shows both texts.
QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

// The application settings object and the registry helpers against a real settings store.
class TestApp : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once before the first test, cleanupTestCase once after the last,
    // and init before each test function and again before each data row.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void defaultsWithoutSettingsKey();
    void settingsPersist();
    // Qt Test pairs a _data slot with its test by name alone, so the two have to be renamed
    // together.
    void userAgentRead_data();
    void userAgentRead();
    void userAgentChosenMapsAtOnce();
    void tempFolderRule_data();
    void tempFolderRule();
    void foldersCreatedOnFirstUse();
    void wrongTypeReadFails_data();
    void wrongTypeReadFails();
    void wrongTypeAtStartKeepsDefault();
    void typedValuesRoundTrip();
    void otherKeysAndRoots();
    void proxyPasswordStoredProtected();
    void legacyPlainProxyValueReplacedOnWrite();
    void colourDepthChoosesColumn();
    void setPriorityResetsDispatchCounters();
    void activeTasksFile();
    void skinFolderFallsBackToAssets();

private:
    // Has to outlive the tests, because TMPDIR points into it and its destructor removes the
    // folder.
    QTemporaryDir m_systemTemp;
    // TMPDIR as it was before the tests. Unset and set to nothing both read as empty here, and
    // cleanupTestCase ends with the variable unset in both cases.
    QByteArray m_oldTmpDir;
};

void TestApp::initTestCase()
{
    // The temporary folder of the settings lies in a folder of this test, not in the machine's.
    QVERIFY(m_systemTemp.isValid());
    m_oldTmpDir = qgetenv("TMPDIR");
    // On Unix QDir::tempPath() follows TMPDIR too, so the folder made in foldersCreatedOnFirstUse
    // also lands in here.
    qputenv("TMPDIR", m_systemTemp.path().toUtf8());
}

void TestApp::cleanupTestCase()
{
    // The reset comes while TMPDIR still names the test's folder; only then does the variable get
    // its old value back.
    ResetApp();
    if (m_oldTmpDir.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_oldTmpDir);
}

void TestApp::init()
{
    mv::test::home().renew();
    // Must follow renew(): the settings are read again after a reset, and they have to come from
    // the new home's store, not from the one of the test before.
    ResetApp();
}

void TestApp::defaultsWithoutSettingsKey()
{
    TMVApp &app = App();
    // App() has already built the object at this point, so filling in the defaults must not create
    // the key.
    QVERIFY(!mv::RegistryStore::instance().keyExists(settingsPath()));
    const std::string data = mv::programDataFolder();
    QCOMPARE(q(app.TasksFolder), q(data + "Tasks/"));
    QCOMPARE(q(app.ProfilesFolder), q(data + "Profiles/"));
    QCOMPARE(q(app.LastCategory), QStringLiteral("General"));
    QCOMPARE(app.BeepOnCompletion, true);
    QCOMPARE(app.TaskScreenFirst, false);
    QCOMPARE(app.Connections.load(), 10);
    QCOMPARE(app.Priority.load(), 5);
    QCOMPARE(app.UseProxy, false);
    QVERIFY(app.ProxyAddress.empty() && app.ProxyPort.empty() && app.ProxyAuthorization.empty());
    QCOMPARE(q(app.Skin), QStringLiteral("Default"));
    QCOMPARE(app.NoAds, false);
    QCOMPARE(app.MaxURLHistory, 20);
    QCOMPARE(app.MaxFileHistory, 10);
    QCOMPARE(app.DwnSaveInterval, 10);
    QCOMPARE(q(app.UserAgent), QStringLiteral("Movrel/2.46 (http://www.movrel.example/)"));
    QCOMPARE(app.FastMode, false);
    QVERIFY(app.ActiveTasks.empty());
    QVERIFY(app.ActiveTask == nullptr);
    QVERIFY(app.SettingsErrors.empty());
    QCOMPARE(int(app.GetSaveMode()), 0);

    // Reading changes nothing; the folder getters write their defaults back, the temp folder does not.
    QVERIFY(!mv::RegistryStore::instance().keyExists(settingsPath()));
    const std::string downloads = app.GetDownloadsFolder();
    const std::string intranet = app.GetIntranetFolder();
    const std::string temp = app.GetTempFolder();
    QCOMPARE(q(downloads), q(data + "Downloads/"));
    QCOMPARE(q(intranet), q(mv::intranetRootFolder() + "My Intranet/"));
    // The Temp folder belongs to this home and this user alone.
    QCOMPARE(q(temp), q(data + "Temp/"));
    // The mask drops the owner's bits; an empty rest means that none of the listed rights for
    // group or others is set.
    QCOMPARE(QFile::permissions(q(temp)) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    for (const std::string &folder : {downloads, intranet, temp})
        QVERIFY2(mv::directoryExists(folder), folder.c_str());
    // The whole list is compared, so a third value written by one of the getters would fail the
    // test.
    const std::vector<std::string> expected{"Downloads Folder", "Local Intranet Folder"};
    QCOMPARE(settingNames(), expected);
    QCOMPARE(q(stored("Downloads Folder")->text), q(downloads));
}

// Each value set here differs from its default, for example 4 connections against 10 and priority
// 8 against 5. A setting that was not stored would therefore come back as the default after the
// reset and be noticed.
void TestApp::settingsPersist()
{
    TMVApp &app = App();
    app.SetBeepOnCompletion(false);
    app.SetConnections(4);
    app.SetPriority(8);
    app.SetUseProxy(true);
    app.SetProxyAddress("proxy.local");
    app.SetProxyPort("3128");
    app.SetSkin("Blue");
    app.SetNoAds(true);
    app.SetMaxURLHistory(7);
    app.SetMaxFileHistory(3);
    app.SetLastCategory("News");
    app.SetSaveMode(1);
    app.SetFastMode(true);
    // Numbers and switches are stored as 32-bit numbers, booleans as 0/1.
    QCOMPARE(stored("Beep On Completion"), mv::RegValue::ofDWord(0));
    QCOMPARE(stored("Use Proxy"), mv::RegValue::ofDWord(1));
    QCOMPARE(stored("Connections"), mv::RegValue::ofDWord(4));
    // The port stays text although it holds digits; without a setting it is an empty string, not
    // 0.
    QCOMPARE(stored("Proxy Port"), mv::RegValue::ofString("3128"));

    ResetApp();
    // A fresh reference is taken after the reset, and the one from before it is no longer used.
    TMVApp &again = App();
    QCOMPARE(again.BeepOnCompletion, false);
    QCOMPARE(again.Connections.load(), 4);
    QCOMPARE(again.Priority.load(), 8);
    QCOMPARE(again.UseProxy, true);
    QCOMPARE(q(again.ProxyAddress), QStringLiteral("proxy.local"));
    QCOMPARE(q(again.ProxyPort), QStringLiteral("3128"));
    QCOMPARE(q(again.Skin), QStringLiteral("Blue"));
    QCOMPARE(again.NoAds, true);
    QCOMPARE(again.MaxURLHistory, 7);
    QCOMPARE(again.MaxFileHistory, 3);
    QCOMPARE(q(again.LastCategory), QStringLiteral("News"));
    QCOMPARE(int(again.GetSaveMode()), 1);
    QCOMPARE(again.FastMode, true);

    // An empty category is replaced by the default both in the object and in the store, so the
    // next start does not read an empty name.
    again.SetLastCategory("");
    QCOMPARE(q(again.LastCategory), QStringLiteral("General"));
    QCOMPARE(stored("Last Category"), mv::RegValue::ofString("General"));
}

// A known name gives its fixed header, and other text passes through as it is. The two empty cases
// differ: an empty choice gives the program's own header, while "Anonymous" gives an empty one.
void TestApp::userAgentRead_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("header");
    const QString own = QStringLiteral("Movrel/2.46 (http://www.movrel.example/)");
    QTest::newRow("empty") << QString() << own;
    QTest::newRow("Movrel") << QStringLiteral("Movrel") << own;
    QTest::newRow("IE") << QStringLiteral("Internet Explorer 4.01")
                        << QStringLiteral("Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)");
    QTest::newRow("Netscape") << QStringLiteral("Netscape Navigator 4.05")
                              << QStringLiteral("Mozilla/4.05 [en] (Win95; I)");
    QTest::newRow("Anonymous") << QStringLiteral("Anonymous") << QString();
    QTest::newRow("own text") << QStringLiteral("MyBot/1.0") << QStringLiteral("MyBot/1.0");
    QTest::newRow("offered text") << QStringLiteral("Mozilla/4.06 [en] (WinNT; I)")
                                  << QStringLiteral("Mozilla/4.06 [en] (WinNT; I)");
}

void TestApp::userAgentRead()
{
    QFETCH(QString, choice);
    QFETCH(QString, header);
    // Written straight to the store and followed by a reset, so this tests the mapping done at
    // start; userAgentChosenMapsAtOnce tests the one done by the setter.
    WriteSetting(SettingsKey, "User Agent", choice.toStdString());
    ResetApp();
    QCOMPARE(q(App().UserAgent), header);
}

void TestApp::userAgentChosenMapsAtOnce()
{
    TMVApp &app = App();
    app.SetUserAgent("Internet Explorer 4.01");
    QCOMPARE(q(app.UserAgent), QStringLiteral("Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)"));
    // The store keeps the choice, not the header text.
    QCOMPARE(stored("User Agent"), mv::RegValue::ofString("Internet Explorer 4.01"));
    app.SetUserAgent("Anonymous");
    QVERIFY(app.UserAgent.empty());
}

// "Movrel/" is added unless the path already holds that name somewhere, in any case. "/data/Work"
// lacks it and becomes "/data/Work/Movrel/"; "/data/movrel" only gains the separator;
// "/data/OldMOVREL/x/" stays as it is, although the name is just part of a folder in the middle.
void TestApp::tempFolderRule_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("work folder") << QStringLiteral("/data/Work") << QStringLiteral("/data/Work/Movrel/");
    QTest::newRow("work folder with separator")
        << QStringLiteral("/data/Work/") << QStringLiteral("/data/Work/Movrel/");
    QTest::newRow("own folder") << QStringLiteral("/data/movrel") << QStringLiteral("/data/movrel/");
    QTest::newRow("own folder any case") << QStringLiteral("/data/OldMOVREL/x/")
                                         << QStringLiteral("/data/OldMOVREL/x/");
    QTest::newRow("empty is ignored") << QString() << QStringLiteral("/before/Movrel/");
}

void TestApp::tempFolderRule()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    TMVApp &app = App();
    // Gives a known starting value. The row with empty input expects exactly this path afterwards,
    // which shows that the call left the stored value alone.
    app.SetTempFolder("/before/Movrel/");
    app.SetTempFolder(given.toStdString());
    // Only the stored text is checked. GetTempFolder is not called because it would try to create
    // the folder, and these paths are made up.
    QCOMPARE(q(stored("Temp Folder")->text), expected);
}

void TestApp::foldersCreatedOnFirstUse()
{
    // The full path must not contain "movrel" in any case; otherwise the rule of tempFolderRule
    // would leave out the added "Movrel/" and the path expected below would be wrong.
    QTemporaryDir where(QDir::tempPath() + QStringLiteral("/Work-XXXXXX"));
    QVERIFY(where.isValid());
    const std::string base = where.path().toStdString();
    TMVApp &app = App();

    app.SetTempFolder(base + "/scratch");
    const std::string temp = base + "/scratch/Movrel/";
    // The setter only stores the path; the folder appears with the first call of the getter.
    QVERIFY(!mv::directoryExists(temp));
    QCOMPARE(q(app.GetTempFolder()), q(temp));
    QVERIFY(mv::directoryExists(temp));

    // Unlike the temp folder, this one gets a closing separator but no "Movrel/" below it.
    app.SetDownloadsFolder(base + "/zips");
    QCOMPARE(q(stored("Downloads Folder")->text), q(base + "/zips/"));
    QCOMPARE(q(app.GetDownloadsFolder()), q(base + "/zips/"));
    QVERIFY(mv::directoryExists(base + "/zips/"));

    app.SetIntranetFolder(base + "/web/");
    QCOMPARE(q(app.GetIntranetFolder()), q(base + "/web/"));
    QVERIFY(mv::directoryExists(base + "/web/"));

    // An empty folder means the default again.
    app.SetDownloadsFolder("");
    app.SetIntranetFolder("");
    // The default goes into the store at once as a full path, whereas an empty temp folder is
    // ignored.
    QCOMPARE(q(stored("Downloads Folder")->text), q(mv::programDataFolder() + "Downloads/"));
    QCOMPARE(q(stored("Local Intranet Folder")->text), q(mv::intranetRootFolder() + "My Intranet/"));
}

// The first column chooses the value put into the store, the second the C++ type that
// wrongTypeReadFails asks for. In each row the two do not match.
void TestApp::wrongTypeReadFails_data()
{
    QTest::addColumn<int>("storedType"); // what is in the store
    QTest::addColumn<QString>("readAs");
    QTest::newRow("string read as integer") << int(mv::RegType::String) << QStringLiteral("int");
    QTest::newRow("string read as 64-bit integer") << int(mv::RegType::String) << QStringLiteral("int64");
    QTest::newRow("string read as boolean") << int(mv::RegType::String) << QStringLiteral("bool");
    QTest::newRow("string read as floating point") << int(mv::RegType::String) << QStringLiteral("double");
    QTest::newRow("number read as string") << int(mv::RegType::DWord) << QStringLiteral("string");
    QTest::newRow("binary read as integer") << int(mv::RegType::Binary) << QStringLiteral("int");
}

void TestApp::wrongTypeReadFails()
{
    QFETCH(int, storedType);
    QFETCH(QString, readAs);
    // A type other than String or DWord falls through to a binary value of one byte.
    const mv::RegValue value = storedType == int(mv::RegType::String)  ? mv::RegValue::ofString("ten")
                               : storedType == int(mv::RegType::DWord) ? mv::RegValue::ofDWord(10)
                                                                       : mv::RegValue::ofBinary("\x01");
    QVERIFY(mv::RegistryStore::instance().setValue(settingsPath(), "Odd Value", value).ok());
    // The type of the fallback argument selects what is read: 3 asks for an int, int64_t(3) for 64
    // bits, 1.5 for a double. Its value does not matter, since the read has to throw and not
    // return the fallback.
    try {
        if (readAs == QLatin1String("int"))
            (void)ReadSetting(SettingsKey, "Odd Value", 3);
        else if (readAs == QLatin1String("int64"))
            (void)ReadSetting(SettingsKey, "Odd Value", int64_t(3));
        else if (readAs == QLatin1String("bool"))
            (void)ReadSetting(SettingsKey, "Odd Value", true);
        else if (readAs == QLatin1String("double"))
            (void)ReadSetting(SettingsKey, "Odd Value", 1.5);
        else
            (void)ReadSetting(SettingsKey, "Odd Value", std::string("x"));
        QFAIL("the read of another type succeeded");
    } catch (const mv::ERegistryError &e) {
        // The message has to name the value, so that a reader can tell which setting is wrong.
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("'Odd Value'")), e.what());
    }
}

void TestApp::wrongTypeAtStartKeepsDefault()
{
    // A read of this text as a number throws, as wrongTypeReadFails shows. At start that must not
    // stop the program: the default of 10 stays and one entry goes to SettingsErrors. Priority 3,
    // which is not the default 5, shows that the other settings are still read.
    WriteSetting(SettingsKey, "Connections", "many");
    WriteSetting(SettingsKey, "Priority", 3);
    ResetApp();
    TMVApp &app = App();
    QCOMPARE(app.Connections.load(), 10);
    QCOMPARE(app.Priority.load(), 3);
    QCOMPARE(app.SettingsErrors.size(), size_t(1));
    QVERIFY(QString::fromStdString(app.SettingsErrors.front()).contains(QStringLiteral("Connections")));
}

void TestApp::typedValuesRoundTrip()
{
    WriteSetting(SettingsKey, "Ratio", 0.1);
    // QCOMPARE compares doubles with a relative tolerance, so this holds to about twelve digits,
    // not bit for bit.
    QCOMPARE(ReadSetting(SettingsKey, "Ratio", 0.0), 0.1);
    // A leap day with a time down to the second, so both parts have to survive being stored as
    // text.
    const TDateTime when = TDateTime::EncodeDate(2024, 2, 29) + TDateTime::EncodeTime(13, 45, 10);
    WriteSetting(SettingsKey, "When", when);
    QCOMPARE(ReadSetting(SettingsKey, "When", TDateTime()).Value, when.Value);
    QCOMPARE(stored("When")->type, mv::RegType::String);
    WriteSetting(SettingsKey, "Small", -5);
    QCOMPARE(ReadSetting(SettingsKey, "Small", 0), -5);
    // The 64-bit read must keep the sign of the 32-bit value: -5 is stored as 0xFFFFFFFB, which
    // would come out as 4294967291 if it were widened without a sign.
    QCOMPARE(ReadSetting(SettingsKey, "Small", int64_t(0)), int64_t(-5));
    // Larger than 32 bits can hold; cut down to them, it would read back as 1705032704.
    WriteSetting(SettingsKey, "Large", int64_t(6'000'000'000));
    QCOMPARE(ReadSetting(SettingsKey, "Large", int64_t(0)), int64_t(6'000'000'000));
    WriteSetting(SettingsKey, "Switch", true);
    QCOMPARE(stored("Switch"), mv::RegValue::ofDWord(1));
    QCOMPARE(ReadSetting(SettingsKey, "Switch", false), true);

    // Missing keys and values give the fallback.
    QCOMPARE(ReadSetting("No Such Key", "Anything", 42), 42);
    // In C++ a literal converts to bool more readily than to std::string, so this call also checks
    // that the fallback is taken as text.
    QCOMPARE(q(ReadSetting(SettingsKey, "Missing", "fallback")), QStringLiteral("fallback"));
    QVERIFY(DeleteSetting(SettingsKey, "Small"));
    // Nothing is left to delete the second time, which the result reports as false.
    QVERIFY(!DeleteSetting(SettingsKey, "Small"));
    QCOMPARE(ReadSetting(SettingsKey, "Small", 9), 9);
}

void TestApp::otherKeysAndRoots()
{
    auto &store = mv::RegistryStore::instance();
    // The key name is relative to the program's own key, as the full path in the next check shows.
    WriteSetting("Recent URLs", "F0", "http://a.example/");
    QCOMPARE(store.value("HKEY_CURRENT_USER\\Software\\Halvermont\\Movrel\\Recent URLs", "F0"),
             mv::RegValue::ofString("http://a.example/"));
    // An empty key name means the program's own key itself, with no backslash left at the end of
    // the path.
    WriteSetting("", "Version", "1.0");
    QCOMPARE(store.value("HKEY_CURRENT_USER\\Software\\Halvermont\\Movrel", "Version"), mv::RegValue::ofString("1.0"));

    // The system's proxy switch: the first byte of a binary value, below a key of its own.
    const std::string inet = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    // The leading backslash makes the path start at the root of HKEY_CURRENT_USER and not below
    // the program's key. The value does not exist yet, so the fallback comes back.
    QVERIFY(!ReadBinaryFlag(inet, "ProxyEnable", false));
    QVERIFY(
        store.setValue("HKEY_CURRENT_USER" + inet, "ProxyEnable", mv::RegValue::ofBinary(std::string("\x01\x00", 2)))
            .ok());
    QVERIFY(ReadBinaryFlag(inet, "ProxyEnable", false));
    // The length of 2 is needed because a C string would end at the leading zero byte and store
    // nothing. The second byte is 1 and must not count.
    QVERIFY(
        store.setValue("HKEY_CURRENT_USER" + inet, "ProxyEnable", mv::RegValue::ofBinary(std::string("\x00\x01", 2)))
            .ok());
    // The fallback is the opposite of the expected result, so the answer can only come from the
    // stored byte.
    QVERIFY(!ReadBinaryFlag(inet, "ProxyEnable", true));

    // An empty value name addresses the default value of the key.
    QVERIFY(store.setValue("HKEY_CLASSES_ROOT\\Netscape.Registry.1\\CLSID", "", mv::RegValue::ofString("{42}")).ok());
    QCOMPARE(q(ReadSettingAt(mv::HKCR, "\\Netscape.Registry.1\\CLSID", "", "none")), QStringLiteral("{42}"));
    // With the root given as an argument, the leading backslash makes no difference: both
    // spellings reach the same key.
    QCOMPARE(q(ReadSettingAt(mv::HKCR, "Netscape.Registry.1\\CLSID", "", "none")), QStringLiteral("{42}"));
    QCOMPARE(q(ReadSettingAt(mv::HKCR, "Missing\\CLSID", "", "none")), QStringLiteral("none"));
}

void TestApp::proxyPasswordStoredProtected()
{
    App().SetProxyAuthorization("bob:s3cr3t-Pw");
    const std::string text = storeFileText();
    // Without this check an unreadable file would pass the search below, since nothing is found in
    // empty text.
    QVERIFY(!text.empty());
    QVERIFY2(text.find("s3cr3t-Pw") == std::string::npos, text.c_str());
    QVERIFY(mv::isProtectedSecret(stored("Proxy Authorization")->text));
    ResetApp();
    // The new object has only the protected form to start from, so this shows that it can be
    // turned back into the original text.
    QCOMPARE(q(App().ProxyAuthorization), QStringLiteral("bob:s3cr3t-Pw"));
}

void TestApp::legacyPlainProxyValueReplacedOnWrite()
{
    // WriteSetting stores the text as it is; the protection is added by SetProxyAuthorization.
    WriteSetting(SettingsKey, "Proxy Authorization", "alice:plainPw9");
    ResetApp();
    TMVApp &app = App();
    QCOMPARE(q(app.ProxyAuthorization), QStringLiteral("alice:plainPw9"));
    // The value is the same as before, yet it has to be written again. A setter that skipped
    // unchanged values would leave the plain text in the store.
    app.SetProxyAuthorization(app.ProxyAuthorization);
    QVERIFY(mv::isProtectedSecret(stored("Proxy Authorization")->text));
    QVERIFY(storeFileText().find("plainPw9") == std::string::npos);
    ResetApp();
    QCOMPARE(q(App().ProxyAuthorization), QStringLiteral("alice:plainPw9"));
}

void TestApp::colourDepthChoosesColumn()
{
    TMVApp &app = App();
    // Without a display: the colours for more than 256 colours.
    QCOMPARE(app.ColorDark, 0x00663300u);
    QCOMPARE(app.ColorLight, 0x00BDCFCEu);
    // The argument is the colour depth in bits: 8 bits give 256 colours and choose the other set,
    // 16 bits give 65536 and lead back to the first one.
    app.ChooseColors(8);
    QCOMPARE(app.ColorDark, 0x005f4000u);
    QCOMPARE(app.ColorMedium, 0x00804000u);
    QCOMPARE(app.ColorAccent, 0x00A16000u);
    QCOMPARE(app.ColorLight, 0x00C0DCC0u);
    app.ChooseColors(16);
    QCOMPARE(app.ColorMedium, 0x00996633u);
    QCOMPARE(app.ColorAccent, 0x009C6531u);
}

void TestApp::setPriorityResetsDispatchCounters()
{
    TMVApp &app = App();
    app.SetPriority(7); // no active task: only the setting changes
    QCOMPARE(app.Priority.load(), 7);
    {
        // The task lives only in this block, while the settings object holds a bare pointer to it.
        // The check after the block relies on the task's destructor to clear ActiveTask, which
        // would otherwise point to a dead object.
        TMVTask task;
        // Both counters start above zero, so that the reset can be seen.
        task.PagesDispatched = 12;
        task.ResourcesDispatched = 30;
        app.ActiveTask = &task;
        app.SetPriority(2);
        QCOMPARE(task.PagesDispatched, uint64_t(0));
        QCOMPARE(task.ResourcesDispatched, uint64_t(0));
        QCOMPARE(app.Priority.load(), 2);
        QCOMPARE(stored("Priority"), mv::RegValue::ofDWord(2));
    }
    QVERIFY(app.ActiveTask == nullptr);
}

void TestApp::activeTasksFile()
{
    TMVApp &app = App();
    const std::string a = app.TasksFolder + "General/Alpha.mvt";
    // The umlaut checks that a name outside ASCII survives the way into the file and back.
    const std::string b = app.TasksFolder + "News/Ärger.mvt";
    app.ActiveTasks.push_back({a, nullptr});
    app.ActiveTasks.push_back({b, nullptr});
    // Paths are matched without regard to case and the result is the position in the list; a path
    // that is not in it gives -1.
    QCOMPARE(app.IndexOfActiveTask(app.TasksFolder + "GENERAL/alpha.MVT"), 0);
    QCOMPARE(app.IndexOfActiveTask(b), 1);
    QCOMPARE(app.IndexOfActiveTask(app.TasksFolder + "General/Beta.mvt"), -1);
    app.SaveActiveTasks();
    const auto text = mv::readWholeFile(app.TasksFolder + "ActiveTasks.lst");
    QVERIFY(text.ok());
    // One path per line in list order, with CR LF after the last one as well.
    QCOMPARE(q(text.value()), q(a + "\r\n" + b + "\r\n"));
    const std::vector<std::string> expected{a, b};
    QCOMPARE(app.LoadActiveTaskPaths(), expected);

    app.ActiveTasks.clear();
    // Saving an empty list has to replace the old content, or the two paths would come back on the
    // next load.
    app.SaveActiveTasks();
    QVERIFY(app.LoadActiveTaskPaths().empty());
}

void TestApp::skinFolderFallsBackToAssets()
{
    TMVApp &app = App();
    const std::string assets = mv::includeTrailingPathDelimiter(mv::assetFolder());
    // The new home has no "Default" skin of its own, so the one in the assets is used.
    QCOMPARE(q(app.SkinFolder()), q(assets + "Skins/Default/"));
    const std::string own = mv::programDataFolder() + "Skins/Blue/";
    // The user's own skin wins only if its folder exists, so it is created before the skin is
    // chosen.
    QVERIFY(mv::forceDirectories(own));
    app.SetSkin("Blue");
    QCOMPARE(q(app.SkinFolder()), q(own));
    // A name that would lead out of the skins folder is not followed.
    app.SetSkin("../../etc");
    // The fallback is the default skin in the assets, not "Blue", which was chosen before.
    QCOMPARE(q(app.SkinFolder()), q(assets + "Skins/Default/"));
}

MOVREL_TEST_MAIN(TestApp)
#include "tst_app.moc"
