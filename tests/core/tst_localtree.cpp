// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <map>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtTest>

#include "core/MVURL.h"
#include "tests/fixtures/TestHome.h"

using std::string;
Q_DECLARE_METATYPE(std::string)

namespace
{

QString q(const string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString shown(const string &s)
{
    return QString::fromLatin1(QByteArray::fromStdString(s).toPercentEncoding(":/?=&#.~"));
}

string repeat(const string &s, int n)
{
    string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// URLs a site can hold that need care on the way to the disk and back into a link.
std::vector<string> trickyUrls()
{
    return {
        "http://h/",
        "http://h/a/",
        "http://h/a/b/page.htm",
        "http://h/a/b/c/deep.html",
        "http://h/x.htm?q=1&r=2",
        "http://h/cgi/img.cgi?type=gif",
        "http://h/cgi/pic.cgi?type=jpg",
        "http://h/cgi/p.cgi?path=/a/b",
        "http://h/cgi/?x=1",
        "http://h/sp%20ace/f%20g.htm",
        "http://h/raw space/raw name.htm",
        "http://h/amp.cgi?a=1&amp;b=2",
        "http://h/c:olon|pipe*star.htm",
        "http://h/enc%3Acolon.htm",
        "http://o/other/x.htm",
        "http://o/",
        "http://www.third.test/a/b/",
        "http://h:8080/port.htm",
        "http://h/page.asp",
        "http://h/page.shtml?x=1",
        "http://h/d.asp/inner.htm",
        "http://h/dir.with.dots/",
        "http://h/long/" + string(296, 'n') + ".htm",
        "http://h/long/" + string(296, 'n') + "x.htm",
        "http://h/long/" + string(252, 'm') + ".htm",
        "http://h/q.cgi?" + string(400, 'k') + "=1",
        "http://h/q.cgi?" + string(400, 'k') + "=2",
        "http://h/caf%C3%A9/",
        "http://h/caf\xC3\xA9/na\xC3\xAFve.htm",
        "http://h/w\xE9-1252.htm",
        "http://h/\xE6\x97\xA5\xE6\x9C\xAC/" + repeat("\xE8\xAA\x9E", 100) + ".htm",
        "http://h/pct%41.htm",
        "http://h/pct%.htm",
        "http://h/anchored.htm#frag",
        "http://h/q2?x=1#y",
        "http://h/quote\"q'.htm",
        "http://h/lt<gt>.htm",
        "http://h/semi;x+y=z,w@v$!().htm",
        "http://h/brack[1]{2}^`.htm",
        "http://h/tilde~x.htm",
        "http://h/hash%23in%3Fname.htm",
        "http://h/dir/sub",
    };
}

// URLs that try to make the local path leave the root folder.
std::vector<std::pair<const char *, string>> hostileUrls()
{
    return {
        {"dot-dot", "http://h/../../x.htm"},
        {"inner dot-dot", "http://h/a/../../../../x.htm"},
        {"encoded dot-dot", "http://h/%2e%2e/%2e%2e/x.htm"},
        {"half encoded", "http://h/.%2E/%2E./x.htm"},
        {"encoded slash", "http://h/a/..%2f..%2f..%2fx.htm"},
        {"host dot-dot", "http://../x.htm"},
        {"host dot-dot with path", "http://../../../y.htm"},
        {"relative text", "../../z.htm"},
        {"backslashes", "http://h/..\\..\\..\\w.htm"},
        {"dots", "http://h/./././d.htm"},
        {"empty segments", "http://h//a//b.htm"},
        {"no host", "http:///etc/passwd"},
        {"absolute path", "/etc/shadow"},
        {"file URL", "file:///etc/group"},
        {"NUL", string("http://h/a\0/b\0.htm", 19)},
        {"encoded NUL", "http://h/%00/x.htm"},
        {"control characters", "http://h/\x01\x02\x1b/\x7f.htm"},
        {"tab", "http://h/t\tab.htm"},
        {"query climbs", "http://h/x.htm?/../../../../etc/passwd"},
        {"ends in dot-dot", "http://h/a/b/../../../.."},
        {"ends in dot", "http://h/a/."},
        {"three dots", "http://h/.../e.htm"},
        {"home", "http://h/~/x"},
        {"long directory", "http://h/" + string(300, 'a') + "/x.htm"},
        {"long host", "http://" + string(300, 'h') + "/x.htm"},
        {"long non-ASCII", "http://h/" + repeat("\xC3\xA9", 200) + ".htm"},
        {"port dot-dot", "http://h:80/../p.htm"},
        {"encoded host", "http://%2e%2e/%2e%2e/v.htm"},
    };
}

// The folder below the home that the tree goes into, canonical and with a final "/".
QString makeRoot(const QString &name)
{
    const QString root = QString::fromStdString(mv::test::home().path()) + QStringLiteral("deep/below/") + name;
    QDir().mkpath(root);
    return QFileInfo(root).canonicalFilePath() + QLatin1Char('/');
}

bool writeFile(const QString &path, const string &content)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(content.data(), qint64(content.size())) == qint64(content.size());
}

string readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

// The path lies below root, with no component that is empty, "." or ".." or too long.
bool wellFormedBelow(const QString &path, const QString &root)
{
    if (!path.startsWith(root))
        return false;
    const QByteArray rest = path.mid(root.size()).toUtf8();
    for (const QByteArray &part : rest.split('/'))
        if (part.isEmpty() || part == "." || part == ".." || part.size() > 255 || part.contains('\0'))
            return false;
    return true;
}

} // namespace

// Builds a downloaded tree on disk with LocalFilePath and checks that every rewritten link of
// every page, resolved as a browser resolves it against the page's file URL, opens the file
// written for the link's URL, and that no URL names a file outside the root.
class TestLocalTree : public QObject
{
    Q_OBJECT

private slots:
    void linksMeetTheirFiles();
    void hostileUrlsStayBelowRoot_data();
    void hostileUrlsStayBelowRoot();
};

void TestLocalTree::linksMeetTheirFiles()
{
    const QString root = makeRoot(QStringLiteral("tree"));
    std::vector<string> urls = trickyUrls();
    for (const auto &[name, url] : hostileUrls())
        urls.push_back(url);

    // Every URL gets a file of its own, holding its URL.
    std::map<QString, string> owner;
    std::map<string, QString> fileOf;
    for (const string &url : urls) {
        const QString path = q(LocalFilePath(root.toStdString(), DirectoryURL(url), url));
        QVERIFY2(wellFormedBelow(path, root), qPrintable(shown(url) + QStringLiteral(" -> ") + path));
        const auto clash = owner.find(path);
        if (clash != owner.end())
            QFAIL(qPrintable(shown(url) + QStringLiteral(" meets ") + shown(clash->second)));
        owner[path] = url;
        fileOf[url] = path;
        QVERIFY2(writeFile(path, url), qPrintable(path));
    }

    int checked = 0;
    for (const string &page : urls) {
        // Pages are kept under their normalised URL, so the page's directory is its base.
        const string base = DirectoryURL(page);
        if (GetPath(base) != GetPath(page) || GetHost(base) != GetHost(page))
            continue;
        const QUrl pageUrl = QUrl::fromLocalFile(fileOf[page]);
        for (const string &target : urls) {
            const string link = LocalLink(target, base) + GetAnchor(target);
            const QString where = shown(page) + QStringLiteral(" links ") + shown(target) + QStringLiteral(" as ")
                                  + QString::fromLatin1(link.c_str());
            // Plain printable ASCII, so the page's own character set cannot change it.
            for (char c : link)
                QVERIFY2(c > ' ' && c < 0x7F && c != '\\' && c != '"' && c != '\'', qPrintable(where));
            const QUrl relative(QString::fromLatin1(link.c_str()), QUrl::StrictMode);
            QVERIFY2(relative.isValid() && relative.isRelative(), qPrintable(where));
            const QString opened = QDir::cleanPath(pageUrl.resolved(relative).toLocalFile());
            QVERIFY2(opened == fileOf[target], qPrintable(where + QStringLiteral(" -> ") + opened));
            QVERIFY2(readFile(opened) == target, qPrintable(where));
            ++checked;
        }
    }
    QVERIFY(checked > int(urls.size() * urls.size() / 2));
}

void TestLocalTree::hostileUrlsStayBelowRoot_data()
{
    QTest::addColumn<string>("url");
    for (const auto &[name, url] : hostileUrls())
        QTest::newRow(name) << url;
}

void TestLocalTree::hostileUrlsStayBelowRoot()
{
    QFETCH(string, url);
    // Each row writes into a root of its own inside an otherwise empty box.
    const QString box = QStringLiteral("hostile/") + QString::fromLatin1(QTest::currentDataTag()) + QLatin1Char('/');
    const QString root = makeRoot(box + QStringLiteral("root"));
    // Whatever the page it is linked from, the URL's file stays inside the root.
    for (const string &base : {DirectoryURL(url), string("http://h/"), string("http://h/../../"), url}) {
        const QString path = q(LocalFilePath(root.toStdString(), base, url));
        QVERIFY2(wellFormedBelow(path, root), qPrintable(path));
        QVERIFY2(writeFile(path, url), qPrintable(path));
        const QString canonical = QFileInfo(path).canonicalFilePath();
        QVERIFY2(canonical.startsWith(root), qPrintable(canonical));
        QCOMPARE(readFile(canonical), url);
        // The link from a page at the site root reaches that same file.
        const QString page = q(LocalFilePath(root.toStdString(), "http://h/", "http://h/"));
        const QUrl relative(QString::fromLatin1(LocalLink(url, "http://h/").c_str()), QUrl::StrictMode);
        QCOMPARE(QDir::cleanPath(QUrl::fromLocalFile(page).resolved(relative).toLocalFile()), path);
    }
    // Nothing was written outside the root.
    const QString outside = QFileInfo(root + QStringLiteral("..")).canonicalFilePath();
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("root")});
}

MOVREL_TEST_MAIN(TestLocalTree)
#include "tst_localtree.moc"
