// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <string>
#include <vector>

#include "core/TMVTask.h"
#include "engine/MVAcceptLink.h"
#include "tests/fixtures/TestHome.h"

namespace
{

// The rows use QStringList, which Qt Test can hold in a column, while the profile and
// ExtractScopeTag work on standard strings.
std::vector<std::string> strings(const QStringList &list)
{
    std::vector<std::string> out;
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

// Type group names as the rows pass them to AcceptLink. Their spelling matters, see the row "page
// by exact group".
const QString Page = QStringLiteral("HTML");
const QString Image = QStringLiteral("Images");

} // namespace

// Which links belong to a download: the profile's rules in their order.
class TestAcceptLink : public QObject
{
    Q_OBJECT

private slots:
    // A tag is looked for in the first word only, and [AL] is tried before [PL] and [PL] before
    // [RL], wherever they stand in it. When one is found, the first four characters of the word
    // are cut off.
    void extractScopeTag_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QStringList>("rest");
        QTest::newRow("all") << L({"[AL]cgi-bin"}) << int(LocationScope::lsAll) << L({"cgi-bin"});
        QTest::newRow("pages") << L({"[PL]print", "preview"}) << int(LocationScope::lsPages) << L({"print", "preview"});
        QTest::newRow("resources") << L({"[RL]img", "logo"}) << int(LocationScope::lsResources) << L({"img", "logo"});
        // The tag in the second word is ignored and stays in the text.
        QTest::newRow("none") << L({"cgi", "[PL]x"}) << int(LocationScope::lsNone) << L({"cgi", "[PL]x"});
        QTest::newRow("no words") << L({}) << int(LocationScope::lsNone) << L({});
        QTest::newRow("AL before PL") << L({"[AL][PL]x"}) << int(LocationScope::lsAll) << L({"[PL]x"});
        // [PL] is found first although it stands second, yet the four characters cut are "[RL]",
        // so "[PL]x" remains.
        QTest::newRow("PL before RL") << L({"[RL][PL]x"}) << int(LocationScope::lsPages) << L({"[PL]x"});
        // Again the cut is made at the front and not at the tag: "ab[P" goes and "L]x" is left.
        QTest::newRow("inside the word") << L({"ab[PL]x"}) << int(LocationScope::lsPages) << L({"L]x"});
        QTest::newRow("case counts") << L({"[pl]x"}) << int(LocationScope::lsNone) << L({"[pl]x"});
        // The emptied word stays in the list as "". The rows with a lone tag further down show
        // what such a rule does.
        QTest::newRow("tag alone") << L({"[RL]"}) << int(LocationScope::lsResources) << L({""});
    }

    void extractScopeTag()
    {
        QFETCH(QStringList, words);
        QFETCH(int, scope);
        QFETCH(QStringList, rest);
        std::vector<std::string> w = strings(words);
        // Works in place on the vector, so scope and remaining words are both checked after a
        // single call.
        QCOMPARE(int(ExtractScopeTag(w)), scope);
        QCOMPARE(w, strings(rest));
    }

    // Rows start from a profile that takes everything: every type, all levels, anywhere, no filters.
    void acceptLink_data()
    {
        // A depth of -1 means no limit. Locations are 0 for the start directory and below, 1 for
        // the same host and 2 for anywhere.
        QTest::addColumn<QStringList>("fileTypes");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QStringList>("exclude");
        QTest::addColumn<QStringList>("include");
        QTest::addColumn<int>("pageLocation");
        QTest::addColumn<int>("resourceLocation");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<bool>("accepted");
        const QStringList none;
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow(name); };

        row("everything") << none << -1 << none << none << 2 << 2 << "http://h/a/x.htm" << 5 << Page << true;
        // Plain http is accepted in any case; ftp and https are refused even by a profile that has
        // no limits.
        row("ftp") << none << -1 << none << none << 2 << 2 << "ftp://h/a/x.htm" << 1 << Page << false;
        row("https") << none << -1 << none << none << 2 << 2 << "https://h/a/x.gif" << 1 << Image << false;
        row("HTTP in capitals") << none << -1 << none << none << 2 << 2 << "HTTP://H/A/X.HTM" << 1 << Page << true;

        const QStringList types = L({".htm", ".GIF"});
        row("type refused") << types << -1 << none << none << 2 << 2 << "http://h/a/x.jpg" << 1 << Image << false;
        row("type listed") << types << -1 << none << none << 2 << 2 << "http://h/a/x.htm" << 1 << Page << true;
        row("type case ignored") << types << -1 << none << none << 2 << 2 << "http://h/a/X.Gif" << 1 << Image << true;
        // A URL ending in a slash has no extension to compare and passes whatever types are
        // listed.
        row("directory passes") << types << -1 << none << none << 2 << 2 << "http://h/a/dir/" << 1 << Page << true;
        // A query makes the type .html, whatever the path ends in. The list has .htm but not
        // .html, so the link is refused.
        row("query is .html") << types << -1 << none << none << 2 << 2 << "http://h/a/x.htm?y=1" << 1 << Page << false;

        // Depth limits pages only, and a page passes while its level is not above the depth. At
        // depth 0 a link at level 1 fails, a frame at level 0 passes, and so does an image at
        // level 1.
        row("depth 0, link") << none << 0 << none << none << 2 << 2 << "http://h/a/x.htm" << 1 << Page << false;
        row("depth 0, frame") << none << 0 << none << none << 2 << 2 << "http://h/a/f.htm" << 0 << Page << true;
        row("depth 0, image") << none << 0 << none << none << 2 << 2 << "http://h/a/i.gif" << 1 << Image << true;
        row("depth 2 at 2") << none << 2 << none << none << 2 << 2 << "http://h/a/x.htm" << 2 << Page << true;
        row("depth 2 at 3") << none << 2 << none << none << 2 << 2 << "http://h/a/x.htm" << 3 << Page << false;
        // "html" is not the group "HTML", so the link is not treated as a page and depth 0 does
        // not hold it back.
        row("page by exact group") << none << 0 << none << none << 2 << 2 << "http://h/a/x.htm" << 1 << "html" << true;

        // One string is one rule. Its words are split at commas or blanks, and the rule matches
        // when the URL contains each of them, in any order.
        const QStringList cgiBin = L({"cgi,bin"});
        row("both words") << none << -1 << cgiBin << none << 2 << 2 << "http://h/cgi/bin/x.htm" << 1 << Page << false;
        row("one word") << none << -1 << cgiBin << none << 2 << 2 << "http://h/cgi/x.htm" << 1 << Page << true;
        row("words by blank") << none << -1 << L({"cgi bin"}) << none << 2 << 2 << "http://h/bin/cgi" << 1 << Page
                              << false;
        // Quotes keep the blank inside the word. The URL contains "bin" and "cgi" but not "cgi
        // bin", so nothing is excluded.
        row("quoted phrase") << none << -1 << L({"\"cgi bin\""}) << none << 2 << 2 << "http://h/bin/cgi" << 1 << Page
                             << true;
        row("[RL] resource") << none << -1 << L({"[RL]logo"}) << none << 2 << 2 << "http://h/logo.gif" << 1 << Image
                             << false;
        row("[RL] page") << none << -1 << L({"[RL]logo"}) << none << 2 << 2 << "http://h/logo.htm" << 1 << Page << true;
        row("[AL] both") << none << -1 << L({"[AL]logo"}) << none << 2 << 2 << "http://h/logo.htm" << 1 << Page
                         << false;
        // Every rule is read for its own tag, so one in the second rule works, unlike a tag in the
        // second word of a rule.
        row("second rule") << none << -1 << L({"zzz", "[PL]logo"}) << none << 2 << 2 << "http://h/logo.htm" << 1 << Page
                           << false;
        row("case counts") << none << -1 << L({"CGI"}) << none << 2 << 2 << "http://h/cgi/x.htm" << 1 << Page << true;
        // Without words the rule is skipped. If an empty word counted as contained in any URL,
        // this rule would exclude every resource.
        row("tag alone excludes nothing")
            << none << -1 << L({"[RL]"}) << none << 2 << 2 << "http://h/x.gif" << 1 << Image << true;
        row("exclude before include") << none << -1 << L({"x"}) << L({"x"}) << 2 << 2 << "http://h/x.htm" << 1 << Page
                                      << false;

        // An include rule for pages puts no condition on resources: i.gif passes without "docs" in
        // its URL, while a.htm is refused for the lack of it.
        const QStringList docs = L({"[PL]docs"});
        row("[PL] include, resource") << none << -1 << none << docs << 2 << 2 << "http://h/i.gif" << 1 << Image << true;
        row("[PL] include, page in") << none << -1 << none << docs << 2 << 2 << "http://h/docs/a.htm" << 1 << Page
                                     << true;
        row("[PL] include, page out") << none << -1 << none << docs << 2 << 2 << "http://h/a.htm" << 1 << Page << false;
        row("include any rule") << none << -1 << none << L({"aaa", "b,htm"}) << 2 << 2 << "http://h/b.htm" << 1 << Page
                                << true;
        row("include all words") << none << -1 << none << L({"b,zzz"}) << 2 << 2 << "http://h/b.htm" << 1 << Page
                                 << false;
        row("include tag and blank") << none << -1 << none << L({"[PL] docs"}) << 2 << 2 << "http://h/docs/a.htm" << 1
                                     << Page << true;
        // A lone tag asks for nothing, so the page is taken as if there were no include rule.
        row("include tag alone") << none << -1 << none << L({"[PL]"}) << 2 << 2 << "http://h/a.htm" << 1 << Page
                                 << true;

        // Found anywhere in the URL and in any case, for pages and resources alike, even though
        // the scheme is http.
        row("mailto after path") << none << -1 << none << none << 2 << 2 << "http://h/a/mailto:me@h" << 1 << Page
                                 << false;
        row("MAILTO") << none << -1 << none << none << 2 << 2 << "http://h/a/MailTo:me@h" << 1 << Image << false;

        row("dir: below") << none << -1 << none << none << 0 << 2 << "http://h/a/b/x.htm" << 1 << Page << true;
        row("dir: root") << none << -1 << none << none << 0 << 2 << "http://h/x.htm" << 1 << Page << false;
        row("site: root") << none << -1 << none << none << 1 << 2 << "http://h/x.htm" << 1 << Page << true;
        row("site: below") << none << -1 << none << none << 1 << 2 << "http://h/a/b/x.htm" << 1 << Page << true;
        row("site: other host") << none << -1 << none << none << 1 << 2 << "http://o/x.htm" << 1 << Page << false;
        row("resource by its own") << none << -1 << none << none << 0 << 1 << "http://h/i.gif" << 1 << Image << true;
        row("resource elsewhere") << none << -1 << none << none << 2 << 1 << "http://o/i.gif" << 1 << Image << false;
        row("resource in dir") << none << -1 << none << none << 2 << 0 << "http://h/i.gif" << 1 << Image << false;
        // A value outside 0 to 2 refuses the link instead of counting as anywhere.
        row("unknown location") << none << -1 << none << none << 3 << 2 << "http://h/a/x.htm" << 1 << Page << false;
    }

    void acceptLink()
    {
        QFETCH(QStringList, fileTypes);
        QFETCH(int, depth);
        QFETCH(QStringList, exclude);
        QFETCH(QStringList, include);
        QFETCH(int, pageLocation);
        QFETCH(int, resourceLocation);
        QFETCH(QString, url);
        QFETCH(int, level);
        QFETCH(QString, fileType);
        QFETCH(bool, accepted);
        // A new task for each row, so no filter or limit carries over from the row before.
        TMVTask task;
        task.Profile.FileTypes = strings(fileTypes);
        task.Profile.Depth = depth;
        task.Profile.ExcludeFilters = strings(exclude);
        task.Profile.IncludeFilters = strings(include);
        task.Profile.PageLocation = uint8_t(pageLocation);
        task.Profile.ResourceLocation = uint8_t(resourceLocation);
        QCOMPARE(AcceptLink(&task, url.toStdString(), "http://h/a/", level, fileType.toStdString()), accepted);
    }

    // Location and filters are measured from the start directory given, never from elsewhere.
    void startDirectoryCounts()
    {
        // Depth is set to -1 so that level 3 cannot be the reason for a refusal, which leaves the
        // location to decide.
        TMVTask task;
        task.Profile.PageLocation = 0;
        task.Profile.ResourceLocation = 0;
        task.Profile.Depth = -1;
        QVERIFY(AcceptLink(&task, "http://h/a/b/c.htm", "http://h/a/", 3, "HTML"));
        // c.htm lies beside the directory c/, not in it; a comparison that ignored the closing
        // slash or the extension would get this wrong.
        QVERIFY(!AcceptLink(&task, "http://h/a/b/c.htm", "http://h/a/b/c/", 3, "HTML"));
        QVERIFY(AcceptLink(&task, "http://h/a/b/c.gif", "http://h/a/b/", 3, "Images"));
    }
};

MOVREL_TEST_MAIN(TestAcceptLink)
#include "tst_acceptlink.moc"
