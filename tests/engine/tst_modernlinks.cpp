// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QTest>

#include "core/MVURLModern.h"
#include "engine/MVCssParser.h"
#include "engine/MVModernPage.h"

using namespace Qt::StringLiterals;

// The link finders of "Modern Web" tasks: style sheets, srcset lists and the modern elements,
// and the URL rules of the switch.
class TestModernLinks : public QObject
{
    Q_OBJECT

    static std::string mark(const std::string &text, bool css)
    {
        mv::LinkRewrite rewrite = [](const mv::TextLink &l) { return std::optional<std::string>("[" + l.url + "]"); };
        return css ? mv::rewriteCss(text, rewrite) : mv::rewriteSrcset(text, rewrite);
    }

private slots:
    void css_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("bare") << u"a{b:url(x.png)}"_s << u"a{b:url([x.png])}"_s;
        QTest::newRow("double") << u"a{b:url( \"x y.png\" )}"_s << u"a{b:url( \"[x y.png]\" )}"_s;
        QTest::newRow("single") << u"a{b:url('x.png')}"_s << u"a{b:url('[x.png]')}"_s;
        QTest::newRow("import string") << u"@import \"a.css\";"_s << u"@import \"[a.css]\";"_s;
        QTest::newRow("import url") << u"@import url(a.css) screen;"_s << u"@import url([a.css]) screen;"_s;
        QTest::newRow("font-face") << u"@font-face{src:url(f.woff2) format(\"woff2\"),url('f.woff')}"_s
                                   << u"@font-face{src:url([f.woff2]) format(\"woff2\"),url('[f.woff]')}"_s;
        QTest::newRow("comment") << u"/* url(no.png) */a{b:url(y.png)}"_s << u"/* url(no.png) */a{b:url([y.png])}"_s;
        QTest::newRow("string not url") << u"a{content:\"url(no.png)\"}"_s << u"a{content:\"url(no.png)\"}"_s;
        QTest::newRow("escape") << u"a{b:url(x\\(1\\).png)}"_s << u"a{b:url(\"[x(1).png]\")}"_s;
        QTest::newRow("unclosed") << u"a{b:url(x.png"_s << u"a{b:url(x.png"_s;
    }
    void css()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(QString::fromStdString(mark(in.toStdString(), true)), out);
    }

    void srcset_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("three") << u"a.jpg 1x, b.jpg 2x, c.jpg 3x"_s << u"[a.jpg] 1x, [b.jpg] 2x, [c.jpg] 3x"_s;
        QTest::newRow("widths") << u" a.jpg 480w,b.jpg 800w "_s << u" [a.jpg] 480w,[b.jpg] 800w "_s;
        QTest::newRow("no descriptor") << u"a.jpg, b.jpg 2x"_s << u"[a.jpg], [b.jpg] 2x"_s;
        QTest::newRow("comma in url") << u"a.jpg?x=1,2 1x"_s << u"[a.jpg?x=1,2] 1x"_s;
    }
    void srcset()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(QString::fromStdString(mark(in.toStdString(), false)), out);
    }

    void page()
    {
        const std::string page =
            "<LINK rel=\"stylesheet\" href=\"s.php\"><link rel=icon href=i.png>"
            "<img src=\"a.png\" srcset=\"a1.png 1x, a2.png 2x\"><p style=\"background:url('b.png')\">"
            "<script>var x = '<img srcset=\"no.png 1x\">';</script><!-- <iframe src=\"no.htm\"> -->"
            "<style>@import 'c.css'; p{x:url(d.png)}</style><object data=\"o.svg\"></object>"
            "<source srcset='s1.png 1x'><linked href=no.png>"
            "<Img SrcSet=\"m1.png 1x\"><x-a-long-custom-element-name Style=\"x:url(e.png)\">"
            "<sCrIpT>'<img srcset=\"no2.png 1x\">'</ScRiPt>";
        std::vector<std::string> seen;
        const std::string out = mv::rewriteModernPage(page, [&](const mv::ModernLink &l) {
            seen.push_back(l.Tag + "/" + l.Attribute + "/" + l.URL + (l.StyleSheet ? "/sheet" : ""));
            return std::optional<std::string>("L-" + l.URL);
        });
        const std::vector<std::string> want = {"LINK/HREF/s.php/sheet", "LINK/HREF/i.png", "IMG/SRCSET/a1.png",
                                               "IMG/SRCSET/a2.png", "P/STYLE/b.png", "STYLE//c.css/sheet",
                                               "STYLE//d.png", "OBJECT/DATA/o.svg", "SOURCE/SRCSET/s1.png",
                                               "IMG/SRCSET/m1.png", "X-A-LONG-CUSTOM-ELEMENT-NAME/STYLE/e.png"};
        QCOMPARE(seen, want);
        QVERIFY(out.find("srcset=\"L-a1.png 1x, L-a2.png 2x\"") != std::string::npos);
        QVERIFY(out.find("src=\"a.png\"") != std::string::npos); // IMG SRC is the classic pass's
        QVERIFY(out.find("'<img srcset=\"no.png 1x\">'") != std::string::npos);
        QVERIFY(out.find("@import 'L-c.css'") != std::string::npos);
    }

    void truncatedTexts()
    {
        // Texts cut anywhere: nothing read outside them, every byte kept.
        const std::string page = "<link rel=stylesheet href='a.css'><img srcset=\"b.png 1x, c.png 2x\">"
                                 "<p style=\"x:url(d.png)\"><style>@import url(\"e.css\");</style><script>x</script>";
        const std::string css = "@import 'a.css';@font-face{src:url(\"b.woff\")}p{x:url( c.png )}/* x */";
        for (size_t n = 0; n <= page.size(); ++n) {
            const std::string cut = page.substr(0, n);
            const std::string same = mv::rewriteModernPage(cut, [](const mv::ModernLink &) { return std::nullopt; });
            QCOMPARE(same, cut);
        }
        for (size_t n = 0; n <= css.size(); ++n) {
            const std::string cut = css.substr(0, n);
            QCOMPARE(mv::rewriteCss(cut, [](const mv::TextLink &) { return std::nullopt; }), cut);
            (void)mark(cut, true);
            (void)mark(cut, false);
        }
    }

    void urls()
    {
        QCOMPARE(mv::resolveModernURL("//h:81/x.png", "https://a/b/"), std::string("https://h:81/x.png"));
        QCOMPARE(mv::resolveModernURL("//h/x.png", "http://a/b/"), std::string("http://h/x.png"));
        std::string u = "https://h/dir";
        QVERIFY(mv::normalizeModernURL(u));
        QCOMPARE(u, std::string("https://h/dir/"));
        u = "ftp://h/x";
        QVERIFY(!mv::normalizeModernURL(u));
        QCOMPARE(mv::sameSiteForm("https://H:8443/p.html", "http://h:8080/index.html"),
                 std::string("http://h:8080/p.html"));
        QCOMPARE(mv::sameSiteForm("https://other/p.html", "http://h/"), std::string("https://other/p.html"));
        QVERIFY(mv::hasForeignScheme("mailto:a@b"));
        QVERIFY(mv::hasForeignScheme("data:image/png;base64,xx"));
        QVERIFY(!mv::hasForeignScheme("HTTPS://h/"));
        QVERIFY(!mv::hasForeignScheme("c:/x"));
        QCOMPARE(mv::modernFileTypeGroup("http://h/a/site.css"), std::string("Style Sheets"));
        // A file with a query keeps its own type in its local name; pages keep the classic name.
        QCOMPARE(mv::modernNamingURL("http://h/a/site.css?v=3/x?y"),
                 std::string("http://h/a/site.css\xC2\xBFv=3\xC2\xA1x\xC2\xBFy.css"));
        QCOMPARE(mv::modernNamingURL("http://h/a/list.php?p=2"), std::string("http://h/a/list.php?p=2"));
        QCOMPARE(mv::modernNamingURL("http://h/a/?p=2"), std::string("http://h/a/?p=2"));
    }
};

QTEST_GUILESS_MAIN(TestModernLinks)
#include "tst_modernlinks.moc"
