// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <string>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtTest>

#include "core/MVURL.h"
#include "core/MVURLClean.h"
#include "core/TMVProfile.h"
#include "platform/MVRegistry.h"
#include "tests/fixtures/TestHome.h"

using std::string;
// Lets addColumn and QFETCH carry std::string values in the test tables. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::string)

namespace QTest
{
// QTest uses this to print the two values of a failed comparison. Percent-encoding makes control
// characters and broken UTF-8 visible; "%" itself is encoded too, so a%20b is shown as a%2520b.
// QTest frees the result with delete[], hence qstrdup.
template <> inline char *toString(const std::string &s)
{
    return qstrdup(QByteArray::fromStdString(s).toPercentEncoding(" /:?&=#.~()!$*+,;@'\"\\<>|").constData());
}
} // namespace QTest

namespace
{

// Passes the size along, so a NUL inside the text does not cut it short. Bytes that are not valid
// UTF-8 become U+FFFD, so two different broken strings can look alike here; tables compared with
// QTEST on std::string go by the bytes.
QString q(const string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

string fileTypesKey()
{
    return string(mv::HKCU) + "\\" + FileTypesKey;
}

// Drops the whole key first, so the store holds exactly these groups in the order given. That
// order matters, because the first group that lists an extension wins.
void setFileTypes(const std::vector<std::pair<string, string>> &groups)
{
    auto &store = mv::RegistryStore::instance();
    store.deleteKey(fileTypesKey());
    for (const auto &[name, data] : groups)
        QVERIFY(store.setValue(fileTypesKey(), name, mv::RegValue::ofString(data)));
}

// Opening for writing is enough to create an empty file; one that exists already is emptied.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// These four replace characters in local names: ¡ a slash inside a query, ¿ a question mark, ¦
// both a colon and a pipe, ° a star. Each is two bytes in UTF-8, so a link writes it as two
// escapes, such as %C2%BF for ¿.
const string kIexcl = "\xC2\xA1";  // ¡
const string kIquest = "\xC2\xBF"; // ¿
const string kBar = "\xC2\xA6";    // ¦
const string kDeg = "\xC2\xB0";    // °

} // namespace

// Tests of the URL string functions: parts, resolution, normalising, relative and local links,
// local file paths, escaping, file type groups and the name helpers.
class TestMvUrl : public QObject
{
    Q_OBJECT

private slots:
    void crawlTrap_data();
    void crawlTrap();
    // QTest runs init before every table row as well as before every plain test. A test must
    // therefore set up its file type groups itself and cannot do it in the _data function, which
    // runs once before the rows.
    void init() { mv::test::home().renew(); }

    void parseURL_data();
    void parseURL();
    void partGetters();
    void linkExtension_data();
    void linkExtension();
    void directoryURL_data();
    void directoryURL();
    void ancestorURL_data();
    void ancestorURL();
    void resolveURL_data();
    void resolveURL();
    void normalizeURL_data();
    void normalizeURL();
    void resolveAndNormalize();
    void relativeURL_data();
    void relativeURL();
    void upLevels();
    void escapeLocalName_data();
    void escapeLocalName();
    void localLink_data();
    void localLink();
    void longNames_data();
    void longNames();
    void localFilePath_data();
    void localFilePath();
    void fileTypeGroupOfURL_data();
    void fileTypeGroupOfURL();
    void fileTypeGroupOrderAndMissingKey();
    void fileTypeGroupOfFile_data();
    void fileTypeGroupOfFile();
    void siteNameOf_data();
    void siteNameOf();
    void uniqueFileName();
    void fileBaseName_data();
    void fileBaseName();
    void smallHelpers();
};

// The parts keep their marks: the protocol its "://", the extension its dot, the query its "?",
// the anchor its "#". The port comes without its colon, and the path has no slash in front but one
// at the end, as in "a/".
void TestMvUrl::parseURL_data()
{
    QTest::addColumn<string>("url");
    QTest::addColumn<string>("protocol");
    QTest::addColumn<string>("host");
    QTest::addColumn<string>("port");
    QTest::addColumn<string>("path");
    QTest::addColumn<string>("document");
    QTest::addColumn<string>("extension");
    QTest::addColumn<string>("query");
    QTest::addColumn<string>("anchor");
    auto row = [](const char *name,
                  string url,
                  string pr,
                  string h,
                  string po,
                  string pa,
                  string d,
                  string e,
                  string qu,
                  string a) { QTest::newRow(name) << url << pr << h << po << pa << d << e << qu << a; };
    // Once a "?" has been met, a later "#" belongs to the query, so the anchor stays empty.
    row("port, query, # in query",
        "http://h:8080/a/b.htm?x=1#y",
        "http://",
        "h",
        "8080",
        "a/",
        "b.htm",
        ".htm",
        "?x=1#y",
        "");
    // A last segment without a dot counts as a folder: "dir/sub" gives the path "dir/sub/" and no
    // document. With a query behind it, as in "cgi/q?x=/a/b" below, the same kind of segment stays
    // a document.
    row("directory without slash", "http://h/dir/sub", "http://", "h", "", "dir/sub/", "", "", "", "");
    row("anchor in document", "http://h/dir/x.htm#top", "http://", "h", "", "dir/", "x.htm", ".htm", "", "#top");
    row("host only", "http://h", "http://", "h", "", "", "", "", "", "");
    row("root", "http://h/", "http://", "h", "", "", "", "", "", "");
    row("port only", "http://h:81", "http://", "h", "81", "", "", "", "", "");
    // Without a protocol the text up to the first slash is the host, so a relative link must be
    // resolved before it is split.
    row("no protocol", "site.test/x.htm", "", "site.test", "", "", "x.htm", ".htm", "", "");
    row("backslashes", "http:\\\\h\\a\\b.gif", "http://", "h", "", "a/", "b.gif", ".gif", "", "");
    row("host dot", "http://./x.htm", "http://", "", "", "", "x.htm", ".htm", "", "");
    row("query keeps document", "http://h/cgi/q?x=/a/b", "http://", "h", "", "cgi/", "q", "", "?x=/a/b", "");
    row("query on directory", "http://h/?x=1", "http://", "h", "", "", "", "", "?x=1", "");
    row("last dot counts", "http://h/a.b/x.tar.gz", "http://", "h", "", "a.b/", "x.tar.gz", ".gz", "", "");
    row("anchor on directory", "http://h/dir#top", "http://", "h", "", "dir/", "", "", "", "#top");
    row("empty", "", "", "", "", "", "", "", "", "");
    // Without "://" the text is still split as host and port at the colon: "mailto" and "me". The
    // port is not checked for digits.
    row("no URL", "mailto:me", "", "mailto", "me", "", "", "", "", "");
}

void TestMvUrl::parseURL()
{
    QFETCH(string, url);
    const ThmURL u = ParseURL(url);
    // The URL field keeps the text as given, also where the parts were read with backslashes
    // turned into slashes.
    QCOMPARE(q(u.URL), q(url));
    QTEST(u.Protocol, "protocol");
    QTEST(u.Host, "host");
    QTEST(u.Port, "port");
    QTEST(u.Path, "path");
    QTEST(u.Document, "document");
    QTEST(u.Extension, "extension");
    QTEST(u.Query, "query");
    QTEST(u.Anchor, "anchor");
}

void TestMvUrl::partGetters()
{
    const string url = "http://h:8/a/b.cgi?x=1";
    QCOMPARE(q(GetProtocol(url)), QStringLiteral("http://"));
    QCOMPARE(q(GetHost(url)), QStringLiteral("h"));
    QCOMPARE(q(GetPath(url)), QStringLiteral("a/"));
    QCOMPARE(q(GetQuery(url)), QStringLiteral("?x=1"));
    // The anchor starts at the first "#" and runs to the end, and StripAnchor cuts at the same
    // place, so the two halves make up the whole URL.
    QCOMPARE(q(GetAnchor("http://h/x.htm#a#b")), QStringLiteral("#a#b"));
    QCOMPARE(q(GetDocumentAndQuery(url)), QStringLiteral("b.cgi?x=1"));
    QCOMPARE(q(StripAnchor("http://h/x.htm#a#b")), QStringLiteral("http://h/x.htm"));
    QCOMPARE(q(StripAnchor("http://h/x.htm")), QStringLiteral("http://h/x.htm"));
}

void TestMvUrl::linkExtension_data()
{
    QTest::addColumn<string>("url");
    QTest::addColumn<string>("ext");
    QTest::newRow("lower case") << string("http://h/X.HTM") << string(".htm");
    // The query decides before the name does: ".gif" is not returned here, since a URL with this
    // query is taken for a page.
    QTest::newRow("query is a page") << string("http://h/img.gif?x") << string(".html");
    QTest::newRow("directory") << string("http://h/dir/") << string("");
    // The dot belongs to the folder "a.b"; only the last segment is searched for an extension.
    QTest::newRow("dotted directory") << string("http://h/a.b/c") << string("");
    QTest::newRow("last extension") << string("http://h/x.tar.GZ") << string(".gz");
    QTest::newRow("anchor ignored") << string("http://h/x.png#a") << string(".png");
}

void TestMvUrl::linkExtension()
{
    QFETCH(string, url);
    QTEST(GetLinkExtension(url), "ext");
}

void TestMvUrl::directoryURL_data()
{
    QTest::addColumn<string>("url");
    QTest::addColumn<string>("dir");
    QTest::newRow("slash in query") << string("http://h/a/b.htm?next=/c/d") << string("http://h/a/");
    QTest::newRow("slash in query 2") << string("http://h/a/b.htm?x=1/2") << string("http://h/a/");
    QTest::newRow("host only") << string("http://h") << string("http://h/");
    QTest::newRow("root") << string("http://h/") << string("http://h/");
    QTest::newRow("directory") << string("http://h/a/b/") << string("http://h/a/b/");
    QTest::newRow("document") << string("http://h/a/x.htm") << string("http://h/a/");
    QTest::newRow("short text") << string("h") << string("h/");
}

void TestMvUrl::directoryURL()
{
    QFETCH(string, url);
    QTEST(DirectoryURL(url), "dir");
}

void TestMvUrl::ancestorURL_data()
{
    QTest::addColumn<string>("url");
    QTest::addColumn<int>("n");
    QTest::addColumn<string>("result");
    const string u = "http://h/a/b/c/";
    // Zero does not mean the URL itself but the root of the site, and so does a negative number.
    // From 1 on, n folders are taken off the end, and going past the root stops there.
    QTest::newRow("root") << u << 0 << string("http://h/");
    QTest::newRow("parent") << u << 1 << string("http://h/a/b/");
    QTest::newRow("grandparent") << u << 2 << string("http://h/a/");
    QTest::newRow("to the root") << u << 3 << string("http://h/");
    QTest::newRow("past the root") << u << 9 << string("http://h/");
    QTest::newRow("negative") << u << -1 << string("http://h/");
    // There is no slash after the host to cut at, so the text comes back unchanged, without a
    // slash added.
    QTest::newRow("no prefix") << string("http://h") << 1 << string("http://h");
}

void TestMvUrl::ancestorURL()
{
    QFETCH(string, url);
    QFETCH(int, n);
    QTEST(AncestorURL(url, n), "result");
}

void TestMvUrl::resolveURL_data()
{
    QTest::addColumn<string>("link");
    QTest::addColumn<string>("base");
    QTest::addColumn<string>("result");
    auto row = [](const char *name, string l, string b, string r) { QTest::newRow(name) << l << b << r; };
    // Ups that go beyond the root are dropped: of the three, one takes off "a/" and two have no
    // effect.
    row("more ups than directories", "../../../x.htm", "http://h/a/", "http://h/x.htm");
    row("site absolute", "/x.htm", "http://h/a/b/", "http://h/x.htm");
    row("dot", "./x.htm", "http://h/a/", "http://h/a/x.htm");
    // Only the schemes in the rows below, such as http, ftp and news, make a link absolute here;
    // other text is joined to the base.
    row("mailto taken as relative", "mailto:me", "http://h/", "http://h/mailto:me");
    row("one up", "../x.htm", "http://h/a/b/", "http://h/a/x.htm");
    row("inner up resolved", "a/../x.htm", "http://h/d/", "http://h/d/x.htm");
    row("dot segments and doubled slashes", "b//./c/../../x.htm", "http://h/d/", "http://h/d/x.htm");
    // Backslashes are not separators at this stage, so the dots between them are ordinary text.
    // resolveAndNormalize covers what happens once they have become slashes.
    row("backslash dots of a code example", "\\.\\.\\/", "http://h/da/misc/", "http://h/da/misc/\\.\\.\\/");
    row("more inner ups than folders", "a/../../../x.htm", "http://h/d/", "http://h/x.htm");
    // Dot segments and doubled slashes are tidied in front of the "?" only, because a query may
    // carry a path as data.
    row("query keeps its slashes", "x.cgi?u=a//b/../c", "http://h/d/", "http://h/d/x.cgi?u=a//b/../c");
    row("absolute, any case", "HTTP://o/y.htm", "http://h/", "HTTP://o/y.htm");
    row("https", "https://o/", "http://h/", "https://o/");
    row("ftp", "ftp://o/f.zip", "http://h/", "ftp://o/f.zip");
    row("file", "file://c/x", "http://h/", "file://c/x");
    row("news", "news://n/g", "http://h/", "news://n/g");
    row("relative", "x.htm", "http://h/a/", "http://h/a/x.htm");
    row("entities", "x.cgi?a=1&amp;b=2&AMP;c=3", "http://h/", "http://h/x.cgi?a=1&b=2&c=3");
    // One pass over the text: "&amp;amp;" becomes "&amp;" and is not decoded a second time.
    row("entity replaced once", "x.cgi?a&amp;amp;", "http://h/", "http://h/x.cgi?a&amp;");
    row("line breaks", "x\r\n.htm", "http://h/", "http://h/x.htm");
    row("repeated dots", "././x.htm", "http://h/a/", "http://h/a/x.htm");
    row("dots in absolute", "http://o/a/./b/./c.htm", "http://h/", "http://o/a/b/c.htm");
}

void TestMvUrl::resolveURL()
{
    QFETCH(string, link);
    QFETCH(string, base);
    QTEST(ResolveURL(link, base), "result");
}

void TestMvUrl::normalizeURL_data()
{
    QTest::addColumn<string>("url");
    QTest::addColumn<string>("result");
    QTest::addColumn<bool>("ok");
    auto row = [](const char *name, string u, string r, bool ok) { QTest::newRow(name) << u << r << ok; };
    row("bare host", "site.test", "http://site.test/", true);
    row("bare document", "site.test/x.htm", "http://site.test/x.htm", true);
    row("ftp refused", "ftp://h/f.zip", "ftp://h/f.zip", false);
    row("directory gets slash", "http://h/dir", "http://h/dir/", true);
    row("query keeps as is", "http://h/cgi?x=1&amp;y=2", "http://h/cgi?x=1&y=2", true);
    row("upper case protocol", "HTTP://H/x.htm", "HTTP://H/x.htm", true);
    // The URL is rewritten even when it is refused: the drive path comes back as a file URL
    // together with false. Callers cannot take a changed text as a sign of success.
    row("drive", "C:\\x\\y.htm", "file://C:/x/y.htm", false);
    row("network share", "\\\\srv\\share\\x.htm", "file:////srv/share/x.htm", false);
    row("no host", "http://", "http://", false);
    row("https refused", "https://h/", "https://h/", false);
    row("backslashes", "http://h/a\\b.htm", "http://h/a/b.htm", true);
}

void TestMvUrl::normalizeURL()
{
    QFETCH(string, url);
    QFETCH(bool, ok);
    // NormalizeURL changes its argument in place, so this call must come before the comparison of
    // url with the expected result.
    QCOMPARE(NormalizeURL(url), ok);
    QTEST(url, "result");
}

void TestMvUrl::resolveAndNormalize()
{
    QCOMPARE(q(ResolveAndNormalize("sub", "http://h/a/")), QStringLiteral("http://h/a/sub/"));
    QCOMPARE(q(ResolveAndNormalize("ftp://x/y", "http://h/")), QStringLiteral("ftp://x/y"));
    QCOMPARE(q(ResolveAndNormalize("../p.asp?a=1&amp;b", "http://h/a/")), QStringLiteral("http://h/p.asp?a=1&b"));
    // Backslashes turned into "/" leave no "//" or "/./" behind: the link names its own folder.
    QCOMPARE(q(ResolveAndNormalize("\\.\\.\\/", "http://h/da/misc/")), QStringLiteral("http://h/da/misc/"));
    QCOMPARE(q(ResolveAndNormalize("a\\..\\b.htm", "http://h/d/")), QStringLiteral("http://h/d/b.htm"));
    // Encoded dots count as dots, so "%2E%2E" climbs one folder, from d/e/ to d/.
    QCOMPARE(q(ResolveAndNormalize("%2E%2E/x.htm", "http://h/d/e/")), QStringLiteral("http://h/d/x.htm"));
    // Other schemes stay as written (the acceptance rules refuse them); mail links resolve as
    // before, drive letters are no scheme.
    for (const char *other : {"javascript:void(0)", "news:comp.protocols.time.ntp", "chrome://net-internals", "tel:+1-555"})
        QCOMPARE(ResolveAndNormalize(other, "http://h/d/"), std::string(other));
    // "mailto:me" is joined to the base and, having no dot, is then taken for a folder, which adds
    // the final slash.
    QCOMPARE(q(ResolveAndNormalize("mailto:me", "http://h/")), QStringLiteral("http://h/mailto:me/"));
}

void TestMvUrl::crawlTrap_data()
{
    QTest::addColumn<string>("url");
    QTest::addColumn<bool>("trap");
    // Builds the folders d0 to d32, 33 different names, so that only their number and not a
    // repetition can trigger the check.
    const string deep = [] {
        string u = "http://h/";
        for (int i = 0; i < 33; ++i)
            u += "d" + std::to_string(i) + "/";
        return u;
    }();
    QTest::newRow("plain page") << string("http://h/a/b/c.htm") << false;
    // Three equal segments in a row make a trap while two do not. A repeated group counts as well:
    // "a/b" three times over is caught although no single segment follows itself.
    QTest::newRow("one segment three times") << string("http://h/misc/misc/misc/") << true;
    QTest::newRow("one segment twice") << string("http://h/misc/misc/x.htm") << false;
    QTest::newRow("a pair three times") << string("http://h/x/a/b/a/b/a/b/index.htm") << true;
    QTest::newRow("apart, not in a row") << string("http://h/a/x/a/y/a/z.htm") << false;
    QTest::newRow("in the query only") << string("http://h/p.cgi?a/a/a/a") << false;
    QTest::newRow("33 segments") << deep << true;
    // Cutting in front of "d32/" leaves d0 to d31, which is 32 segments and the greatest depth
    // still accepted.
    QTest::newRow("32 segments") << deep.substr(0, deep.rfind("d32/")) << false;
    // One long segment of 2104 characters makes a URL of 2113. It has neither depth nor
    // repetition, so its length alone is what counts.
    QTest::newRow("too long") << "http://h/" + string(2100, 'x') + ".htm" << true;
}

void TestMvUrl::crawlTrap()
{
    QFETCH(string, url);
    QFETCH(bool, trap);
    QCOMPARE(mv::looksLikeCrawlTrap(url), trap);
}

void TestMvUrl::relativeURL_data()
{
    QTest::addColumn<string>("target");
    QTest::addColumn<string>("base");
    QTest::addColumn<string>("result");
    auto row = [](const char *name, string t, string b, string r) { QTest::newRow(name) << t << b << r; };
    row("sibling directory", "http://h/a/c/x.htm", "http://h/a/b/", "../c/x.htm");
    row("up to root", "http://h/", "http://h/a/", "../");
    // There is no relative way to another host here, so the target stays absolute. LocalLink
    // differs: on disk the hosts are neighbouring folders, and it does go from one to the other.
    row("other host unchanged", "http://o/x.htm", "http://h/", "http://o/x.htm");
    row("site absolute", "/x.htm", "http://h/a/b/", "../../x.htm");
    row("below", "http://h/a/b/x.htm", "http://h/a/", "b/x.htm");
    // The document in the base is ignored; only its folder counts.
    row("same directory", "http://h/a/x.htm", "http://h/a/page.htm", "x.htm");
    row("query kept", "http://h/x.cgi?q=1", "http://h/", "x.cgi?q=1");
    // One "../" for each folder of the base that the target does not share, here a/ and b/, and
    // then the target's own path.
    row("no common part", "http://h/x/y/z.htm", "http://h/a/b/", "../../x/y/z.htm");
}

void TestMvUrl::relativeURL()
{
    QFETCH(string, target);
    QFETCH(string, base);
    QTEST(RelativeURL(target, base), "result");
}

void TestMvUrl::upLevels()
{
    // Each slash or backslash gives one "../", so the text must end in a separator for its last
    // folder to count. "abc" has none and gives nothing.
    QCOMPARE(q(UpLevels("a/b\\c/")), QStringLiteral("../../../"));
    QCOMPARE(q(UpLevels("")), QString());
    QCOMPARE(q(UpLevels("abc")), QString());
}

void TestMvUrl::escapeLocalName_data()
{
    QTest::addColumn<string>("text");
    QTest::addColumn<string>("result");
    auto row = [](const char *name, string t, string r) { QTest::newRow(name) << t << r; };
    // From the first "?" on, slashes are replaced because they would make folders on disk. Those
    // in front of it are kept, as the next row shows, since they are the real folders.
    row("query slashes and questions", "x?a/b?c", "x" + kIquest + "a" + kIexcl + "b" + kIquest + "c");
    row("slashes before query kept", "a/b?c/d", "a/b" + kIquest + "c" + kIexcl + "d");
    row("space", "a%20b%20", "a b ");
    // Of the escapes, only those for a space and a colon are changed. "%2f" stays as text:
    // decoding it would bring in a separator that the URL did not have.
    row("space any case", "a%2f%20", "a%2f ");
    // "%2520" holds no "%20", and its "%25" is left alone, so an escaped percent sign does not
    // turn into a space.
    row("encoded percent untouched", "a%2520", "a%2520");
    row("entity", "a&AMP;b&amp;c", "a&b&c");
    row("encoded colon", "a%3ab%3A", "a" + kBar + "b" + kBar);
    row("pipe, star, colon", "a|b*c:d", "a" + kBar + "b" + kDeg + "c" + kBar + "d");
    row("kept characters", "a\\b\"c<d>e", "a\\b\"c<d>e");
    row("no change", "plain/name.htm", "plain/name.htm");
}

void TestMvUrl::escapeLocalName()
{
    QFETCH(string, text);
    QTEST(EscapeLocalName(text), "result");
}

void TestMvUrl::localLink_data()
{
    // name | url | base | the local name the text gives | the link as written into the page
    QTest::addColumn<string>("url");
    QTest::addColumn<string>("base");
    QTest::addColumn<string>("name");
    QTest::addColumn<string>("link");
    auto row = [](const char *n, string u, string b, string name, string link) {
        QTest::newRow(n) << u << b << name << link;
    };
    // An image made by a script gets the image's extension added behind the query, so that the
    // file on disk is seen as an image. Other queries get ".html", as in the row "query page".
    row("cgi image",
        "http://h/cgi/img.cgi?type=gif",
        "http://h/",
        "cgi/img.cgi" + kIquest + "type=gif.gif",
        "cgi/img.cgi%C2%BFtype=gif.gif");
    row("directory", "http://h/a/", "http://h/", "a/index.htm", "a/index.htm");
    row("asp page", "http://h/page.asp", "http://h/", "page.html", "page.html");
    // Every host has its own folder under the root. From h/a/b/ two ups lead to h/, a third to the
    // root, and from there the way goes down into o/.
    row("other host", "http://o/x/y.htm", "http://h/a/b/", "../../../o/x/y.htm", "../../../o/x/y.htm");
    row("site root", "http://h/", "http://h/", "index.htm", "index.htm");
    row("root from below", "http://h/", "http://h/a/", "../index.htm", "../index.htm");
    row("other host root", "http://o", "http://h/", "../o/index.htm", "../o/index.htm");
    row("shtml", "http://h/x.shtml", "http://h/", "x.html", "x.html");
    row("phtml any case", "http://h/x.PHTML", "http://h/", "x.html", "x.html");
    row("query page", "http://h/p.cgi?id=5", "http://h/", "p.cgi" + kIquest + "id=5.html", "p.cgi%C2%BFid=5.html");
    row("query jpg", "http://h/p.cgi?t=jpg", "http://h/", "p.cgi" + kIquest + "t=jpg.jpg", "p.cgi%C2%BFt=jpg.jpg");
    row("anchor dropped", "http://h/x.htm#top", "http://h/", "x.htm", "x.htm");
    row("spaces", "http://h/a%20b/c%20d.htm", "http://h/", "a b/c d.htm", "a%20b/c%20d.htm");
    // The "&" is written as %26 in the link although the local name holds it plain, so it cannot
    // be read as the start of an entity in the page.
    row("query slash and entity",
        "http://h/x.cgi?a=1&amp;b=/c",
        "http://h/",
        "x.cgi" + kIquest + "a=1&b=" + kIexcl + "c.html",
        "x.cgi%C2%BFa=1%26b=%C2%A1c.html");
    row("colon pipe star", "http://h/a|b*c.htm", "http://h/", "a" + kBar + "b" + kDeg + "c.htm", "a%C2%A6b%C2%B0c.htm");
    // The name on disk really contains "%41". The link has to write it as "%2541", or a browser
    // would decode it and look for aA.htm.
    row("percent kept in name", "http://h/a%41.htm", "http://h/", "a%41.htm", "a%2541.htm");
    // A plain "#" would end the file name and start an anchor, so the link writes it as %23.
    row("hash in query", "http://h/q?x=1#y", "http://h/", "q" + kIquest + "x=1#y.html", "q%C2%BFx=1%23y.html");
    row("non-ASCII", "http://h/caf\xC3\xA9.htm", "http://h/", "caf\xC3\xA9.htm", "caf%C3%A9.htm");
    // A byte that is not valid UTF-8 is read as Windows-1252: E9 becomes é, and the name is the
    // same as in the row above.
    row("Windows-1252 byte", "http://h/caf\xE9.htm", "http://h/", "caf\xC3\xA9.htm", "caf%C3%A9.htm");
    row("asp directory kept", "http://h/d.asp/x.htm", "http://h/", "d.asp/x.htm", "d.asp/x.htm");
    row("asp in other host kept",
        "http://aspire.test/x.asp",
        "http://h/",
        "../aspire.test/x.html",
        "../aspire.test/x.html");
    // Dot segments become ordinary folder names spelled with %2E, so they do not climb on disk.
    // The link encodes that percent sign again, because a browser would otherwise treat "%2E%2E"
    // as "..".
    row("dot segments", "http://h/a/../x.htm", "http://h/", "a/%2E%2E/x.htm", "a/%252E%252E/x.htm");
    // An empty segment gets the name "_", since the file system would drop the doubled slash and
    // the link would no longer match its file.
    row("empty segment", "http://h/a//x.htm", "http://h/", "a/_/x.htm", "a/_/x.htm");
    row("control character", std::string("http://h/a\x01.htm"), "http://h/", "a%01.htm", "a%2501.htm");
    row("server page behind another dot", "http://h/a.b.Asp", "http://h/", "a.b.html", "a.b.html");
    // The server page ending is replaced inside the query too, and then the ending for a query
    // page is added, which gives ".html" twice.
    row("server page named in the query",
        "http://h/q.cgi?f=x.sHtml",
        "http://h/",
        "q.cgi" + kIquest + "f=x.html.html",
        "q.cgi%C2%BFf=x.html.html");
    // The ending is replaced wherever it occurs in the document name, not just at its end: ".aspx"
    // contains ".asp", so the "x" stays behind ".html".
    row("dot without a server page", "http://h/x.aspx.gif", "http://h/", "x.htmlx.gif", "x.htmlx.gif");
    // From h/d/ it takes two ups to reach the root. The empty segment, the dot and the control
    // character are then named as in the rows for a single host.
    row("other host, names in place",
        "http://o/a//b/./c\x02.gif",
        "http://h/d/",
        "../../o/a/_/b/%2E/c%02.gif",
        "../../o/a/_/b/%252E/c%2502.gif");
}

void TestMvUrl::localLink()
{
    QFETCH(string, url);
    QFETCH(string, base);
    QFETCH(string, name);
    QFETCH(string, link);
    const string actual = LocalLink(url, base);
    QCOMPARE(q(actual), q(link));
    // The link is the local name, percent-encoded: decoding it gives the name back.
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(actual))), q(name));
}

void TestMvUrl::longNames_data()
{
    // name | document name | kept unchanged
    QTest::addColumn<string>("document");
    QTest::addColumn<bool>("kept");
    QTest::newRow("300 characters") << string(296, 'n') + ".htm" << false;
    // 252 characters and ".htm" make 256 bytes, one more than a file name may have. The next row,
    // with 251, meets the limit of 255 exactly and is kept.
    QTest::newRow("256 characters: too long for the disk") << string(252, 'n') + ".htm" << false;
    QTest::newRow("255 bytes") << string(251, 'n') + ".htm" << true;
    QTest::newRow("short") << string("n.htm") << true;
    string wide;
    for (int i = 0; i < 130; ++i)
        wide += "\xC3\xA9";
    // These are only 134 characters but 264 bytes: the limit counts bytes, not characters.
    QTest::newRow("130 two-byte characters") << wide + ".htm" << false;
    // Here the extension alone is longer than the limit, so it cannot be kept whole.
    QTest::newRow("long extension") << "x." + string(300, 'e') << false;
}

void TestMvUrl::longNames()
{
    QFETCH(string, document);
    QFETCH(bool, kept);
    const string url = "http://h/d/" + document;
    const string path = LocalFilePath("/r/", "http://h/", url);
    QVERIFY(mv::startsWith(path, "/r/h/d/"));
    // "/r/h/d/" is seven bytes long; the rest is the name of the document.
    const string name = path.substr(7);
    // The cut must not fall inside a character of several bytes, which the row with two-byte
    // characters would show.
    QVERIFY(mv::isValidUtf8(name));
    // The link names the same file.
    const string link = LocalLink(url, "http://h/d/");
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(link))), q(name));
    if (kept) {
        QCOMPARE(q(name), q(document));
        return;
    }
    QVERIFY2(name.size() <= 255, qPrintable(QString::number(name.size())));
    const QString shown = q(name);
    QVERIFY(shown.size() <= 250 + 5);
    // First characters of the name, a mark of the whole name, then the extension.
    const QString full = q(document);
    const qsizetype mark = shown.lastIndexOf(QLatin1Char('~'));
    // The position counts characters, and 255 bytes hold at most 127 two-byte ones. The bound
    // therefore has to lie well below the byte limit.
    QVERIFY(mark > 100);
    QVERIFY(full.startsWith(shown.left(mark)));
    const QString ext = full.mid(full.lastIndexOf(QLatin1Char('.')));
    // Only a short extension is expected to survive the cut; the row with 300 letters in its
    // extension is left out here.
    if (ext.size() <= 32)
        QVERIFY(shown.endsWith(ext));
    // mid() returns fewer characters when the text ends early, so this checks that at least eight
    // follow the "~".
    QCOMPARE(shown.mid(mark + 1, 8).size(), 8);
    // Names alike in front but different behind do not meet; the same name always maps alike.
    string other = document;
    // In the plain ASCII names the changed character lies behind the part that is kept, for 256
    // bytes at index 250. The beginnings are thus the same, and only the mark can keep the two
    // files apart.
    other[other.size() - 6] = other[other.size() - 6] == 'x' ? 'y' : 'x';
    QVERIFY(LocalFilePath("/r/", "http://h/", "http://h/d/" + other) != path);
    // The base differs from the one used above, yet the path must be the same: every page has to
    // find the file under one name.
    QCOMPARE(q(LocalFilePath("/r/", "http://h/d/", url)), q(path));
}

// The path is the root, then the host, then the folders and the document named as for a local
// link. The port leaves no trace: h:8080 is stored under h/, as the row for folders shows.
void TestMvUrl::localFilePath_data()
{
    QTest::addColumn<string>("root");
    QTest::addColumn<string>("base");
    QTest::addColumn<string>("url");
    QTest::addColumn<string>("path");
    auto row = [](const char *n, string r, string b, string u, string p) { QTest::newRow(n) << r << b << u << p; };
    row("directory", "/T/", "http://h/", "http://h/dir/", "/T/h/dir/index.htm");
    row("other host", "/r/", "http://h/a/", "http://o/x/y.htm", "/r/o/x/y.htm");
    row("cgi image",
        "/r/",
        "http://h/",
        "http://h/cgi/img.cgi?type=gif",
        "/r/h/cgi/img.cgi" + kIquest + "type=gif.gif");
    row("escaped folders", "/r/", "http://h/", "http://h/a%20b/c:d/e.asp", "/r/h/a b/c" + kBar + "d/e.html");
    row("asp folder kept", "/r/", "http://h/", "http://h/d.asp/x.htm", "/r/h/d.asp/x.htm");
    row("root without separator", "/r", "http://h/", "http://h/x.htm", "/r/h/x.htm");
    // The leading slash does not make the path absolute: "etc" takes the place of the host, and
    // "passwd" without a dot is a folder that gets index.htm.
    row("no host", "/r/", "http://h/", "/etc/passwd", "/r/etc/passwd/index.htm");
    row("Windows-1252", "/r/", "http://h/", "http://h/d\xE9/x.htm", "/r/h/d\xC3\xA9/x.htm");
    row("dot segments", "/r/", "http://h/", "http://h/a/../../x.htm", "/r/h/a/%2E%2E/%2E%2E/x.htm");
    row("host dots", "/r/", "http://h/", "http://../x.htm", "/r/%2E%2E/x.htm");
    // Backslashes are turned into separators before the segments are checked, so a ".." in front
    // of one is renamed as well.
    row("backslash", "/r/", "http://h/", "http://h/..\\x.htm", "/r/h/%2E%2E/x.htm");
    // The length of 16 is given because a string made from the bare literal would end at the NUL.
    row("NUL", "/r/", "http://h/", std::string("http://h/a\0b.htm", 16), "/r/h/a%00b.htm");
    // Folders are named in place: empty ones, control characters and dots in them, an escaped
    // space, a name too long for the file system.
    row("folders named in place",
        "/r/",
        "http://h/",
        "http://h:8080/a//b\x01"
        "c/./%20d/x.htm",
        "/r/h/a/_/b%01c/%2E/ d/x.htm");
    // The first 241 characters, the "~" and eight characters of the mark make 250. A folder is
    // shortened in the same way as a document.
    row("long folder",
        "/r/",
        "http://h/",
        "http://h/" + std::string(300, 'f') + "/x.htm",
        "/r/h/" + std::string(241, 'f') + "~90e4d7e1/x.htm");
    // The slashes in the query have been replaced, so the dots are just part of one long file
    // name. They need no %2E, because no segment consists of dots alone.
    row("query slashes",
        "/r/",
        "http://h/",
        "http://h/x.htm?../../y",
        "/r/h/x.htm" + kIquest + ".." + kIexcl + ".." + kIexcl + "y.html");
}

void TestMvUrl::localFilePath()
{
    QFETCH(string, root);
    QFETCH(string, base);
    QFETCH(string, url);
    QTEST(LocalFilePath(root, base, url), "path");
}

void TestMvUrl::fileTypeGroupOfURL_data()
{
    QTest::addColumn<string>("url");
    QTest::addColumn<string>("group");
    auto row = [](const char *n, string u, string g) { QTest::newRow(n) << u << g; };
    row("page", "http://h/x.htm", "HTML");
    row("image, upper case", "http://h/x.GIF", "Images");
    row("jpeg", "http://h/a/b.jpeg", "Images");
    // A folder has no extension, but what the server sends for it is a page, so it counts as HTML.
    row("directory is a page", "http://h/dir/", "HTML");
    row("query gif", "http://h/img.cgi?type=gif", "Images");
    row("query jpg", "http://h/img.cgi?type=jpg", "Images");
    row("query page", "http://h/p.cgi?x=1", "HTML");
    row("asp", "http://h/x.asp", "HTML");
    row("no group", "http://h/f.zip", "");
    // An extension has to match a whole entry: neither the longer ".htmx" nor the shorter ".ht"
    // below may find ".htm;".
    row("whole extension only", "http://h/x.htmx", "");
    row("part of an extension", "http://h/x.ht", "");
    // One split gives both the query and the extension: the cases where the two could part.
    row("anchor behind the extension", "http://h/x.GIF#top", "Images");
    row("query and anchor", "http://h/p.cgi?t=gif#a", "Images");
    row("question mark in the host", "http://h?x.gif", "HTML");
    row("backslashes", "http:\\\\h\\a\\x.JPG", "Images");
    // The dot in the folder "a.gif" does not count, and the bare name "b" is taken for a folder
    // and so for a page.
    row("dotted folder, bare name", "http://h/a.gif/b", "HTML");
    row("extension only in the query", "http://h/dir/?f=x.zip", "HTML");
    // Without a scheme "x.gif" is the host, so this is the start page of a site and not an image.
    row("no scheme: the name is a host", "x.gif", "HTML");
}

void TestMvUrl::fileTypeGroupOfURL()
{
    // Written in the test and not in the data function, because init renews the home before every
    // row.
    setFileTypes({{"HTML", ".htm;.html;.shtm;.shtml;.asp;"}, {"Images", ".gif;.jpg;.jpeg;"}});
    QFETCH(string, url);
    QTEST(FileTypeGroupOfURL(url), "group");
}

void TestMvUrl::fileTypeGroupOrderAndMissingKey()
{
    // No key: every item is a resource.
    mv::RegistryStore::instance().deleteKey(fileTypesKey());
    QCOMPARE(q(FileTypeGroupOfURL("http://h/x.htm")), QString());
    // The first group in the store's order wins; a changed key is read on the next call.
    setFileTypes({{"Scripts", ".js;.htm;"}, {"HTML", ".htm;.html;"}});
    QCOMPARE(q(FileTypeGroupOfURL("http://h/x.htm")), QStringLiteral("Scripts"));
    QCOMPARE(q(FileTypeGroupOfURL("http://h/x.html")), QStringLiteral("HTML"));
    // The same two groups in the opposite order: ".htm" is in both, so the answer changes with the
    // order alone.
    setFileTypes({{"HTML", ".htm;.html;"}, {"Scripts", ".js;.htm;"}});
    QCOMPARE(q(FileTypeGroupOfURL("http://h/x.htm")), QStringLiteral("HTML"));
}

void TestMvUrl::fileTypeGroupOfFile_data()
{
    QTest::addColumn<string>("file");
    QTest::addColumn<string>("group");
    QTest::newRow("image") << string("/tmp/a/x.JPG") << string("Images");
    QTest::newRow("page") << string("page.html") << string("HTML");
    // Unlike a URL, a file without an extension is not taken for a page, and the ".htm" of its
    // folder does not count either.
    QTest::newRow("dotted folder, no extension") << string("/tmp/a.htm/readme") << string("");
    QTest::newRow("unknown") << string("/tmp/x.zip") << string("");
}

void TestMvUrl::fileTypeGroupOfFile()
{
    setFileTypes({{"HTML", ".htm;.html;"}, {"Images", ".gif;.jpg;.jpeg;"}});
    QFETCH(string, file);
    QTEST(FileTypeGroupOfFile(file), "group");
}

void TestMvUrl::siteNameOf_data()
{
    QTest::addColumn<string>("url");
    QTest::addColumn<string>("name");
    auto row = [](const char *n, string u, string s) { QTest::newRow(n) << u << s; };
    row("www host", "http://www.site.test/", "site");
    row("plain host", "http://site.test/", "site_test");
    row("sub host", "http://news.site.test/x.htm", "news_site");
    row("www in path", "http://h.test/www.other.org/", "other");
    row("backslashes", "http:\\\\www.a.b\\x", "a");
    row("www without dot behind", "http://www.local/", "www_local");
    row("www without dot, dotted path", "http://www.local/x.htm", "www_local");
    row("single label", "http://localhost:8080/", "localhost");
    row("empty", "", "");
}

void TestMvUrl::siteNameOf()
{
    QFETCH(string, url);
    QTEST(SiteNameOf(url), "name");
}

void TestMvUrl::uniqueFileName()
{
    // The folder has a dot in its name on purpose: for "noext" the number must go behind the file
    // name and not in front of ".d".
    const QString dir = QString::fromStdString(mv::test::home().path()) + QStringLiteral("u.d/");
    QVERIFY(QDir().mkpath(dir));
    const string d = dir.toStdString();
    touch(dir + QStringLiteral("x.zip"));
    touch(dir + QStringLiteral("x(0).zip"));
    touch(dir + QStringLiteral("noext"));
    // Numbers are tried from 0 upwards. x.zip and x(0).zip are both taken, so the first free name
    // is x(1).zip.
    QCOMPARE(q(UniqueFileName(d + "x.zip")), q(d + "x(1).zip"));
    QCOMPARE(q(UniqueFileName(d + "y.zip")), q(d + "y.zip"));
    QCOMPARE(q(UniqueFileName(d + "noext")), q(d + "noext(0)"));
    QCOMPARE(q(UniqueFileName(d + "x.tar.gz")), q(d + "x.tar.gz"));
    touch(dir + QStringLiteral("x.tar.gz"));
    // The number goes in front of the last extension only, so the file keeps its ".gz" ending.
    QCOMPARE(q(UniqueFileName(d + "x.tar.gz")), q(d + "x.tar(0).gz"));
    // A folder of that name is taken too: no file could be made there.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("sub.zip")));
    QCOMPARE(q(UniqueFileName(d + "sub.zip")), q(d + "sub(0).zip"));
}

void TestMvUrl::fileBaseName_data()
{
    QTest::addColumn<string>("path");
    QTest::addColumn<string>("base");
    // Only the last extension is taken off, so ".mvtb" stays as part of the name.
    QTest::newRow("two dots") << string("/T/x.mvtb.mvt") << string("x.mvtb");
    QTest::newRow("no extension") << string("x") << string("x");
    QTest::newRow("dotted folder") << string("/a.b/c") << string("c");
    // A name that starts with its only dot is all extension, so the result is empty and callers
    // must be ready for that.
    QTest::newRow("only extension") << string("/t/.mvt") << string("");
}

void TestMvUrl::fileBaseName()
{
    QFETCH(string, path);
    QTEST(FileBaseName(path), "base");
}

void TestMvUrl::smallHelpers()
{
    // Each of the nine characters is replaced by one character, so the text keeps its length and
    // neighbouring ones are not merged.
    QCOMPARE(q(ReplaceInvalidFileChars("a\\b/c:d*e?f\"g<h>i|j", ' ')), QStringLiteral("a b c d e f g h i j"));
    QCOMPARE(q(ReplaceInvalidFileChars(std::string("t\x01\tx", 4), '_')), QStringLiteral("t__x"));
    QCOMPARE(q(ReplaceInvalidFileChars("My Site (2)", '_')), QStringLiteral("My Site (2)"));
    QCOMPARE(q(SlashesToBackslashes("a/b\\c/")), QStringLiteral("a\\b\\c\\"));
    QCOMPARE(q(BackslashesToSlashes("a\\b/c\\")), QStringLiteral("a/b/c/"));
}

MOVREL_TEST_MAIN(TestMvUrl)
#include "tst_mvurl.moc"
