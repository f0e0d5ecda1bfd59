// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <map>

#include "platform/MVFolders.h"
#include "tests/fixtures/TestHome.h"

namespace
{

// Sets environment variables for one test and puts the old values back afterwards.
class EnvScope
{
public:
    // A null value unsets the variable while "" sets it to empty; xdgFolders() needs both cases.
    // It may be called several times for one name.
    void set(const char *name, const char *value)
    {
        // Must come before the change, or the destructor would put back the test's own value.
        remember(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    // QCOMPARE and QVERIFY return from the test function when they fail, so restoring here also
    // covers a test that stops halfway.
    ~EnvScope()
    {
        for (const auto &[name, old] : m_old) {
            if (old)
                qputenv(name.c_str(), *old);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    void remember(const char *name)
    {
        // Only the first call for a name sees the value from before the test. xdgFolders() sets
        // MOVREL_HOME twice, and the second call must not replace the saved value.
        if (m_old.count(name))
            return;
        // qgetenv() gives an empty array for an unset variable as well as for an empty one, so the
        // two are told apart here.
        m_old[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    // An empty optional means the variable did not exist and is to be unset again.
    std::map<std::string, std::optional<QByteArray>> m_old;
};

} // namespace

// Where the program keeps its files: MOVREL_HOME, the XDG homes, the asset folder.
class TestFolders : public QObject
{
    Q_OBJECT

private slots:
    void movrelHomeHoldsEveryUserFile()
    {
        const std::string home = mv::test::home().path();
        QCOMPARE(mv::programDataFolder(), home);
        QCOMPARE(mv::configFolder(), home);
        QCOMPARE(mv::intranetRootFolder(), home);
        EnvScope env;
        env.set("MOVREL_HOME", "/srv/movrel-other"); // read again on every call
        QCOMPARE(mv::programDataFolder(), std::string("/srv/movrel-other/"));
        QCOMPARE(mv::configFolder(), std::string("/srv/movrel-other/"));
        QCOMPARE(mv::intranetRootFolder(), std::string("/srv/movrel-other/"));
    }

    void xdgFolders_data()
    {
        QTest::addColumn<QByteArray>("dataHome");
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("config");
        // One input ends in a slash and the other does not; both must give exactly one slash
        // before "movrel".
        QTest::newRow("set") << QByteArray("/x/data") << QByteArray("/x/config/") << "/x/data/movrel/"
                             << "/x/config/movrel/";
        // An empty array stands for an unset variable: xdgFolders() turns it into a null pointer.
        QTest::newRow("unset") << QByteArray() << QByteArray() << "/x/home/.local/share/movrel/"
                               << "/x/home/.config/movrel/";
        QTest::newRow("relative ones are ignored")
            << QByteArray("rel/data") << QByteArray("rel/config") << "/x/home/.local/share/movrel/"
            << "/x/home/.config/movrel/";
    }

    void xdgFolders()
    {
        QFETCH(QByteArray, dataHome);
        QFETCH(QByteArray, configHome);
        EnvScope env;
        // A set MOVREL_HOME would decide all three folders, and the XDG variables would not be
        // tested.
        env.set("MOVREL_HOME", nullptr);
        env.set("HOME", "/x/home");
        env.set("XDG_DATA_HOME", dataHome.isEmpty() ? nullptr : dataHome.constData());
        env.set("XDG_CONFIG_HOME", configHome.isEmpty() ? nullptr : configHome.constData());
        QTEST(QString::fromStdString(mv::programDataFolder()), "data");
        QTEST(QString::fromStdString(mv::configFolder()), "config");
        // This folder follows HOME itself, whatever the XDG variables say.
        QCOMPARE(mv::intranetRootFolder(), std::string("/x/home/"));
        env.set("MOVREL_HOME", ""); // empty counts as unset
        QTEST(QString::fromStdString(mv::configFolder()), "config");
    }

    void assetFolder()
    {
        EnvScope env;
        env.set("MOVREL_ASSETS", "/opt/movrel-assets");
        QCOMPARE(mv::assetFolder(), std::string("/opt/movrel-assets/"));
        env.set("MOVREL_ASSETS", nullptr);
        // A build tree has no share/movrel beside it: the source tree's assets are used.
        QCOMPARE(mv::assetFolder(), std::string(MOVREL_SOURCE_ASSETS) + "/");
    }

    void systemTempFolder()
    {
        EnvScope env;
        const std::string home = mv::test::home().path();
        env.set("TMPDIR", home.c_str());
        QCOMPARE(mv::systemTempFolder(), home);
    }
};

MOVREL_TEST_MAIN(TestFolders)
#include "tst_folders.moc"
