// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "tests/fixtures/TestHome.h"
#include "tests/ui/UiTest.h"

namespace
{

// The keys of the [Desktop Entry] group of a desktop file, as a desktop reads them.
QMap<QString, QString> desktopEntry(const QString &path)
{
    // A file that cannot be opened gives an empty map. Lookups in it return empty strings, so the
    // callers' comparisons fail without a check of their own.
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // A line starting with "[" switches inGroup, so keys of later groups cannot overwrite
        // those of the main one. Other lines are split at the first "=": "Exec=movrel a=b" gives
        // the key Exec and the value "movrel a=b". A key that comes twice keeps its last value.
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1).trimmed());
    }
    return keys;
}

// The result of one program start. The exit code stays -1 when the program was not found, did not
// end in time or crashed, so a comparison with 0 covers all of these.
struct Run {
    int exitCode = -1;
    QString out; // standard output
    QString all; // and standard error, for the message of a failure
};

// Starts a command line the way a desktop starts an entry's Exec line: the program looked up
// on PATH (the installed bin/ first), the field code %u given the one argument or dropped.
Run startExec(const QString &exec, const QString &argument, const QString &binFolder)
{
    // Splits at blanks but keeps double-quoted parts together as one word.
    QStringList words = QProcess::splitCommand(exec);
    QStringList args;
    // The first word is the program, so the arguments start at index 1. With an empty argument the
    // field code vanishes altogether instead of becoming an empty argument.
    for (const QString &w : words.mid(1)) {
        if (w == QStringLiteral("%u") || w == QStringLiteral("%U") || w == QStringLiteral("%f")) {
            if (!argument.isEmpty())
                args << argument;
        } else {
            args << w;
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), binFolder + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // An inherited value is taken out, so the assets folder that the program reports is one it
    // found without this variable.
    env.remove(QStringLiteral("MOVREL_ASSETS"));
    // Given a folder list, findExecutable searches just that list, so a copy installed elsewhere
    // on the machine is not picked up. value(0) yields an empty string for an empty Exec line.
    const QString program = QStandardPaths::findExecutable(words.value(0), {binFolder});
    Run r;
    if (program.isEmpty())
        return r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Also false when the program could not be started. After kill() the second wait lets the
    // process end before p is destroyed.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // exitCode() has a meaning only after a normal exit; a crash is therefore reported as -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    // Reading drains the channel, so the standard output already taken is reused here instead of
    // being read again.
    r.all = r.out + QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// The program installed as a desktop program: `cmake --install` into a fresh prefix, then
// started from its desktop entry.
class TestInstall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefix;
    QString m_share;

    // Turns a path relative to the prefix, without a leading "/", into a full one.
    QString installed(const QString &relative) const { return m_prefix.path() + QLatin1Char('/') + relative; }

private slots:
    void initTestCase()
    {
        // The install runs once for all tests of this class. A failed check in initTestCase makes
        // Qt Test skip the others, which would have nothing to look at.
        QVERIFY(m_prefix.isValid());
        QProcess install;
        // Error output joins the normal output, so the readAll() below shows the reason of a
        // failed install.
        install.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // CMake puts DESTDIR in front of the prefix. A value inherited from a packaging shell
        // would send the files outside m_prefix.
        env.remove(QStringLiteral("DESTDIR"));
        install.setProcessEnvironment(env);
        install.start(QStringLiteral(MOVREL_CMAKE_COMMAND),
                      {QStringLiteral("--install"),
                       QStringLiteral(MOVREL_BUILD_DIR),
                       QStringLiteral("--prefix"),
                       m_prefix.path()});
        // False when cmake could not be started or took more than two minutes; the exit code is
        // looked at only after that.
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
        m_share = installed(QStringLiteral("share/"));
    }

    void filesGoWhereDesktopsLook_data()
    {
        QTest::addColumn<QString>("path");
        // Each path becomes a test row named after itself, so a missing file is reported by name
        // and does not hide the rows after it.
        for (const char *p : {"bin/movrel",
                              "bin/movrel-cli",
                              "share/movrel/FTypes.reg",
                              "share/movrel/Skins/Default/mvanim.gif",
                              "share/movrel/Skins/Harbour/go.bmp",
                              "share/movrel/Skins/Ember/addtocur.bmp",
                              "share/movrel/help/index.htm",
                              "share/movrel/icons/dropzone.png",
                              "share/applications/movrel.desktop",
                              "share/mime/packages/movrel.xml",
                              "share/icons/hicolor/scalable/apps/movrel.svg",
                              "share/icons/hicolor/16x16/apps/movrel.png",
                              "share/icons/hicolor/32x32/apps/movrel.png",
                              "share/icons/hicolor/64x64/apps/movrel.png"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void filesGoWhereDesktopsLook()
    {
        QFETCH(QString, path);
        QVERIFY2(QFileInfo::exists(installed(path)), qPrintable(path));
        if (path.startsWith(QStringLiteral("bin/")))
            QVERIFY(QFileInfo(installed(path)).isExecutable());
        // Each theme size holds a picture of that size.
        if (path.contains(QStringLiteral("x")) && path.endsWith(QStringLiteral(".png"))) {
            // In "share/icons/hicolor/16x16/apps/movrel.png" part 3 is "16x16", and the text
            // before its "x" gives 16. The condition looks for an "x" anywhere in a .png path, so
            // it leaves out dropzone.png, but a new .png row with an "x" elsewhere would be
            // measured too.
            const int size = path.section(QLatin1Char('/'), 3, 3).section(QLatin1Char('x'), 0, 0).toInt();
            // A picture that cannot be read has the size 0x0, so a damaged file fails here as
            // well.
            QCOMPARE(QImage(installed(path)).size(), QSize(size, size));
        }
    }

    void testMaterialStaysOut()
    {
        // The main window tests serve the sample site from the source assets, so these tests do
        // not need an installed copy.
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("share/movrel/sample-site"))));
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("share/movrel/desktop"))));
    }

    void desktopEntryNamesTheProgramItsIconAndItsTypes()
    {
        const QMap<QString, QString> entry =
            desktopEntry(installed(QStringLiteral("share/applications/movrel.desktop")));
        QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Movrel"));
        QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("movrel"));
        // The blank after the name demands an argument and rules out "movrel-cli".
        QVERIFY(entry.value(QStringLiteral("Exec")).startsWith(QStringLiteral("movrel ")));
        // Such lists usually end with ";", which would otherwise leave an empty last type.
        const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QVERIFY(types.contains(QStringLiteral("application/x-movrel-task")));
        QVERIFY(types.contains(QStringLiteral("x-scheme-handler/http")));
        QVERIFY(types.contains(QStringLiteral("x-scheme-handler/https")));
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // The validator is optional: where it is not installed, the checks above stand alone.
        if (!validate.isEmpty()) {
            QProcess check;
            check.setProcessChannelMode(QProcess::MergedChannels);
            check.start(validate, {installed(QStringLiteral("share/applications/movrel.desktop"))});
            QVERIFY(check.waitForFinished(30000));
            // Kept in a variable because readAll() empties the buffer. The output must be blank as
            // well, since warnings can come with exit code 0.
            const QByteArray said = check.readAll();
            QVERIFY2(check.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
        }

        // The task type is defined by the shared-mime-info entry, for "*.mvt".
        QFile xml(installed(QStringLiteral("share/mime/packages/movrel.xml")));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(&xml);
        QString type;
        QStringList globs;
        // Picks up the type from the mime-type element and gathers every glob pattern; other
        // elements are passed over.
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QStringLiteral("mime-type"))
                type = reader.attributes().value(QStringLiteral("type")).toString();
            if (reader.name() == QStringLiteral("glob"))
                globs << reader.attributes().value(QStringLiteral("pattern")).toString();
        }
        // atEnd() is also true after a parse error, so broken XML would leave the loop quietly
        // without this check.
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(type, QStringLiteral("application/x-movrel-task"));
        // Compares the whole list: a second pattern would fail just as a missing one would.
        QCOMPARE(globs, QStringList{QStringLiteral("*.mvt")});
        // A direct install brought the type database up to date where the tool exists.
        if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
            QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/mime/application/x-movrel-task.xml"))));
    }

    void startsFromItsDesktopEntry()
    {
        const QMap<QString, QString> entry =
            desktopEntry(installed(QStringLiteral("share/applications/movrel.desktop")));
        const QString exec = entry.value(QStringLiteral("Exec"));
        const QString bin = installed(QStringLiteral("bin"));
        // The option travels in place of the field code: "movrel %u" becomes "movrel --version".
        // An Exec line without a field code would start the program without it.
        const Run version = startExec(exec, QStringLiteral("--version"), bin);
        QCOMPARE(version.exitCode, 0);
        // Fixes the major version and leaves the rest open.
        QVERIFY2(version.out.startsWith(QStringLiteral("movrel 2.")), qPrintable(version.all));

        // A real start: the window is made and shown offscreen with the installed skins, pages
        // and pictures, and closed again.
        const Run start = startExec(exec, QStringLiteral("--self-test"), bin);
        QVERIFY2(start.exitCode == 0, qPrintable(start.all));
        const QString assets = QDir::cleanPath(installed(QStringLiteral("share/movrel")));
        QVERIFY2(start.out.contains(QStringLiteral("self-test ok")), qPrintable(start.all));
        // Takes everything after the phrase to the end of the output, so the folder must be the
        // last thing printed. Without the phrase the result is empty and the comparison fails.
        const QString reported = start.out.section(QStringLiteral("assets in "), 1).trimmed();
        QCOMPARE(QDir::cleanPath(reported), assets);

        // This command line is written by hand, as the desktop entry starts the other program; the
        // lookup and the argument handling are the same.
        const Run cli = startExec(QStringLiteral("movrel-cli %u"), QStringLiteral("--version"), bin);
        QCOMPARE(cli.exitCode, 0);
        QVERIFY(cli.out.startsWith(QStringLiteral("movrel-cli ")));
    }
};

// The class is declared in this .cpp file, so its generated .moc code has to be included below it.
MOVREL_TEST_MAIN(TestInstall)
#include "tst_uiinstall.moc"
