// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <random>
#include <string>
#include <vector>

#include "engine/MVParser.h"
#include "engine/MVThreadParse.h"
#include "tests/fixtures/TestHome.h"

namespace
{

QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

std::string s(const QString &q)
{
    return q.toStdString();
}

// Every non-empty value a scan of `text` yields, in order, as the parse passes run it.
QStringList scanAll(
    const std::string &text, const std::string &tag, const std::string &tagEnd, const std::string &attribute, int mode)
{
    TMVParser p;
    p.Text = text;
    p.Tag = tag;
    p.TagEnd = tagEnd;
    p.Attribute = attribute;
    p.QuoteMode = uint8_t(mode);
    p.EndPosition = 0;
    QStringList found;
    for (int guard = 0; guard < 1000; ++guard) {
        const std::string v = p.NextValue();
        if (!v.empty())
            found << QString::fromStdString(v);
        if (p.EndPosition == 0 || p.Position == 0)
            return found;
    }
    QTest::qFail("the scan did not end", __FILE__, __LINE__);
    return found;
}

// The scanner's algorithm written plainly, each search over the whole text: the scanner must
// give the same findings, whatever it keeps between them.
struct PlainScanner {
    std::string Text, Tag, TagEnd, Attribute, Value;
    int64_t Position = 1, EndPosition = 0, TagStart = 0, TagClose = 0, ValueStart = 0, ValueEnd = 0;
    int QuoteMode = 0;

    char at(int64_t p) const { return p >= 1 && p <= int64_t(Text.size()) ? Text[size_t(p - 1)] : '\0'; }
    static bool oneOf(char c, const char *set)
    {
        return c != '\0' && std::string_view(set).find(c) != std::string_view::npos;
    }

    void findTag()
    {
        for (;;) {
            TagStart = FindNoCase("<", Text, Position);
            Position = TagStart + 1;
            int64_t p = Position;
            while (oneOf(at(p), "\n\r \"'="))
                ++p;
            bool equal = p + int64_t(Tag.size()) - 1 <= int64_t(Text.size());
            for (size_t k = 0; equal && k < Tag.size(); ++k)
                equal = std::toupper((unsigned char)Text[size_t(p - 1) + k]) == std::toupper((unsigned char)Tag[k]);
            if (equal || TagStart < 1)
                return;
        }
    }
    std::string attributeValue()
    {
        Value.clear();
        if (Text.empty()) {
            EndPosition = 0;
            return {};
        }
        findTag();
        TagClose = EndPosition = FindNoCase(TagEnd, Text, TagStart);
        if (TagStart < 1)
            return {};
        int64_t from = TagStart, p = 0;
        for (;;) {
            const int64_t found = FindNoCase(Attribute, Text, from);
            if (found == 0)
                return {};
            p = found + int64_t(Attribute.size());
            if (oneOf(at(p), " \"'="))
                break;
            from = p;
        }
        bool equals = false;
        while (p <= TagClose) {
            const char c = at(p);
            if (c == '"') {
                ++p;
                break;
            }
            if (c == '=')
                equals = true;
            else if (!oneOf(c, "\n\r '\\"))
                break;
            ++p;
        }
        if (p > TagClose || !equals)
            return {};
        ValueStart = p;
        int64_t q = p;
        while (q <= TagClose && !oneOf(at(q), " \"'>"))
            ++q;
        ValueEnd = q;
        if (q > TagClose)
            return {};
        Value = Text.substr(size_t(p - 1), size_t(q - p));
        return Value;
    }
    std::string quotedValue()
    {
        Value.clear();
        if (Text.empty()) {
            EndPosition = 0;
            return {};
        }
        Position = FindExact(Tag, Text, Position);
        EndPosition = Position == 0 ? 0 : FindExact(TagEnd, Text, Position + 1);
        if (Position == 0 || EndPosition == 0)
            return {};
        if (FindNoCase(">", Text, Position) < EndPosition) {
            --EndPosition;
            return {};
        }
        ValueStart = Position + 1;
        ValueEnd = EndPosition - 1;
        // Where the quotes stand in the text as it was before any replacement: the regions of
        // the original text, the positions taken back through every edit.
        const mv::QuotePlace place = original.PlaceOf(unedited(Position), unedited(EndPosition));
        const bool code = place == mv::QuotePlace::ScriptCode || place == mv::QuotePlace::EventCode;
        if (!code && !(QuoteMode == 2 && place == mv::QuotePlace::LinkAttribute))
            return {};
        Value = Text.substr(size_t(ValueStart - 1), size_t(ValueEnd - ValueStart + 1));
        return mv::looksLikeLink(Value) ? Value : std::string();
    }
    std::string next()
    {
        if (EndPosition != 0)
            Position = EndPosition + 1;
        return QuoteMode != 0 ? quotedValue() : attributeValue();
    }
    void replace(const std::string &text)
    {
        if (text == Value)
            return;
        if (!original.Scanned())
            original.Scan(Text);
        edits.push_back({ValueStart, int64_t(text.size()) - int64_t(Value.size()), int64_t(text.size())});
        Text.replace(size_t(ValueStart - 1), Value.size(), text);
        EndPosition += int64_t(text.size()) - int64_t(Value.size());
    }
    struct Edit {
        int64_t at, delta, length;
    };
    std::vector<Edit> edits;
    mv::QuoteRegions original;
    int64_t unedited(int64_t pos)
    {
        if (!original.Scanned())
            original.Scan(Text);
        for (auto e = edits.rbegin(); e != edits.rend(); ++e)
            if (pos >= e->at + e->length)
                pos -= e->delta;
        return pos;
    }
};

std::string randomText(std::mt19937 &random)
{
    static const char *tokens[] = {"<",        ">",         "'",           "\"",           "a",        "b.",   "/",
                                   " ",        ";",         "=",           "src",          "SRC",      "href", "x.gif",
                                   "<script>", "</script>", "<a ",         "<img ",        "lowsrc",   "\r\n", "\\",
                                   "<SCRIPT ", "'d/e.js'",  " href=p.htm", " src=\"i.gif", "<a href='"};
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> pick(0, int(std::size(tokens)) - 1);
    std::string text;
    for (int n = length(random); n > 0; --n)
        text += tokens[pick(random)];
    return text;
}

// Replacements that move text and make or break the marks the scanner keeps.
std::string replacementFor(const std::string &value, int k)
{
    switch (k % 6) {
    case 0:
        return "x";
    case 1:
        return value + "/script";
    case 2:
        return "<script" + value;
    case 3:
        return "a>b";
    case 4:
        return std::string();
    default:
        return value + value;
    }
}
} // namespace

// The position scanner of the page parser: its search operations, both modes and replacements.
class TestParser : public QObject
{
    Q_OBJECT

private slots:
    void searchOperations_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");
        QTest::newRow("nocase first") << "FindNoCase"
                                      << "b"
                                      << "aBcb" << 1 << 2;
        QTest::newRow("nocase from") << "FindNoCase"
                                     << "b"
                                     << "aBcb" << 3 << 4;
        QTest::newRow("nocase at from") << "FindNoCase"
                                        << "B"
                                        << "aBcb" << 2 << 2;
        QTest::newRow("nocase missing") << "FindNoCase"
                                        << "x"
                                        << "aBcb" << 1 << 0;
        QTest::newRow("nocase from 0") << "FindNoCase"
                                       << "a"
                                       << "aBcb" << 0 << 0;
        QTest::newRow("nocase behind end") << "FindNoCase"
                                           << "a"
                                           << "aBcb" << 5 << 0;
        QTest::newRow("nocase empty pattern") << "FindNoCase"
                                              << ""
                                              << "aBcb" << 1 << 0;
        QTest::newRow("nocase no wildcard") << "FindNoCase"
                                            << "?"
                                            << "ab?" << 1 << 3;
        QTest::newRow("exact case counts") << "FindExact"
                                           << "B"
                                           << "abcB" << 1 << 4;
        QTest::newRow("exact from") << "FindExact"
                                    << "'"
                                    << "'a'" << 2 << 3;
        QTest::newRow("exact from 0") << "FindExact"
                                      << "'"
                                      << "'a'" << 0 << 0;
        QTest::newRow("back ends at") << "ScanBackNoCase"
                                      << "<script"
                                      << "x<SCRIPT>y" << 8 << 2;
        QTest::newRow("back ends behind") << "ScanBackNoCase"
                                          << "<script"
                                          << "x<SCRIPT>y" << 7 << 0;
        QTest::newRow("back last one") << "ScanBackNoCase"
                                       << "ab"
                                       << "abxab" << 5 << 4;
        QTest::newRow("back before last") << "ScanBackNoCase"
                                          << "ab"
                                          << "abxab" << 4 << 1;
        QTest::newRow("back wildcard") << "ScanBackNoCase"
                                       << "a?c"
                                       << "xxabcxaZc" << 9 << 7;
        QTest::newRow("back at beyond end") << "ScanBackNoCase"
                                            << "ab"
                                            << "abxab" << 50 << 4;
        QTest::newRow("forward") << "ScanForwardNoCase"
                                 << "/script"
                                 << "a</SCRIPT>" << 1 << 3;
        QTest::newRow("forward wildcard") << "ScanForwardNoCase"
                                          << "a?c"
                                          << "abdaxc" << 2 << 4;
        QTest::newRow("forward missing") << "ScanForwardNoCase"
                                         << "/script"
                                         << "a</SCRIPT>" << 4 << 0;
    }

    void searchOperations()
    {
        QFETCH(QString, op);
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, expected);
        const std::string pt = s(pattern), tx = s(text);
        int64_t got = -1;
        if (op == QLatin1String("FindNoCase"))
            got = FindNoCase(pt, tx, from);
        else if (op == QLatin1String("FindExact"))
            got = FindExact(pt, tx, from);
        else if (op == QLatin1String("ScanBackNoCase"))
            got = ScanBackNoCase(pt, tx, from);
        else
            got = ScanForwardNoCase(pt, tx, from);
        QCOMPARE(got, int64_t(expected));
    }

    // One GetAttributeValue on a text: the value and the 1-based positions it reports.
    void attributeValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("valueStart");
        QTest::addColumn<int>("tagClose");
        QTest::newRow("double quotes") << "<a href=\"page.htm\">x</a>"
                                       << "A"
                                       << "HREF"
                                       << "page.htm" << 10 << 19;
        QTest::newRow("cut at blank") << "<a href=\"page two.htm\">"
                                      << "A"
                                      << "HREF"
                                      << "page" << 10 << 23;
        QTest::newRow("no quotes, case") << "<A HREF=page.htm>"
                                         << "a"
                                         << "href"
                                         << "page.htm" << 9 << 17;
        QTest::newRow("blanks and single quotes") << "<a href = 'p.htm'>"
                                                  << "A"
                                                  << "HREF"
                                                  << "p.htm" << 12 << 18;
        QTest::newRow("blank behind quote") << "<a href=\" p.htm\">"
                                            << "A"
                                            << "HREF"
                                            << "" << 0 << 17;
        QTest::newRow("A finds AREA") << "<area shape=rect href=\"m.htm\">"
                                      << "A"
                                      << "HREF"
                                      << "m.htm" << 24 << 30;
        QTest::newRow("A finds APPLET") << "<applet code=x.class>"
                                        << "A"
                                        << "CODE"
                                        << "x.class" << 14 << 21;
        QTest::newRow("LOWSRC for SRC") << "<img lowsrc=\"low.gif\" src=\"hi.gif\">"
                                        << "IMG"
                                        << "SRC"
                                        << "low.gif" << 14 << 35;
        QTest::newRow("longer name skipped") << "<a hrefx=\"y\" href=\"z.htm\">"
                                             << "A"
                                             << "HREF"
                                             << "z.htm" << 20 << 26;
        QTest::newRow("no attribute") << "<a name=\"top\">"
                                      << "A"
                                      << "HREF"
                                      << "" << 0 << 14;
        QTest::newRow("attribute of the next tag") << "<a name=top><a href=b.htm>"
                                                   << "A"
                                                   << "HREF"
                                                   << "" << 0 << 12;
        QTest::newRow("no equals sign") << "<a href>x</a>"
                                        << "A"
                                        << "HREF"
                                        << "" << 0 << 8;
        QTest::newRow("empty value") << "<a href=>x"
                                     << "A"
                                     << "HREF"
                                     << "" << 9 << 9;
        QTest::newRow("no closing >") << "<a href=\"x.htm\""
                                      << "A"
                                      << "HREF"
                                      << "" << 0 << 0;
        QTest::newRow("blanks after <") << "<  a href=x.htm>"
                                        << "A"
                                        << "HREF"
                                        << "x.htm" << 11 << 16;
        QTest::newRow("quote after <") << "<\"a href=x.htm>"
                                       << "A"
                                       << "HREF"
                                       << "x.htm" << 10 << 15;
        QTest::newRow("end tag skipped") << "</a><a href=y.htm>"
                                         << "A"
                                         << "HREF"
                                         << "y.htm" << 13 << 18;
        QTest::newRow("refresh URL") << "<meta http-equiv=\"refresh\" content=\"5; URL=next.htm\">"
                                     << "META"
                                     << "URL"
                                     << "next.htm" << 44 << 53;
        QTest::newRow("backslash quotes") << "<a href=\\\"x.htm\\\">"
                                          << "A"
                                          << "HREF"
                                          << "x.htm\\" << 11 << 18;
        QTest::newRow("BASE finds BASEFONT") << "<basefont size=3><base href=x/>"
                                             << "BASE"
                                             << "HREF"
                                             << "" << 0 << 17;
        QTest::newRow("line break in value") << "<a href=x.htm\r\n>"
                                             << "A"
                                             << "HREF"
                                             << "x.htm\r\n"
                                             << 9 << 16;
        QTest::newRow("no tag") << "plain text > here"
                                << "A"
                                << "HREF"
                                << "" << 0 << 0;
    }

    void attributeValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, tag);
        QFETCH(QString, attribute);
        QFETCH(QString, value);
        QFETCH(int, valueStart);
        QFETCH(int, tagClose);
        TMVParser p;
        p.Text = s(text);
        p.Tag = s(tag);
        p.TagEnd = ">";
        p.Attribute = s(attribute);
        QCOMPARE(QString::fromStdString(p.GetAttributeValue()), value);
        QCOMPARE(QString::fromStdString(p.Value), value);
        QCOMPARE(p.TagClose, int64_t(tagClose));
        QCOMPARE(p.EndPosition, int64_t(tagClose));
        if (valueStart > 0)
            QCOMPARE(p.ValueStart, int64_t(valueStart));
        if (!value.isEmpty()) {
            QCOMPARE(p.ValueEnd, p.ValueStart + int64_t(value.size()));
            QCOMPARE(p.Text.substr(size_t(p.ValueStart - 1), size_t(value.size())), s(value));
        }
    }

    // Whole scans as the parse passes run them, in both modes.
    void scans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("A pass") << "<a href=1.htm><b>x</b><A HREF='2.htm'>y</A><area href=3.htm><abbr title=t>"
                                   "<applet code=a.class><address>"
                                << "A"
                                << "HREF" << 0 << L({"1.htm", "2.htm", "3.htm"});
        QTest::newRow("first character") << "<frame src=f.htm><frame src=g.htm>"
                                         << "FRAME"
                                         << "SRC" << 0 << L({"f.htm", "g.htm"});
        QTest::newRow("FRAME finds FRAMESET") << "<frameset rows=\"*\" src=s.htm><frame src=f.htm>"
                                              << "FRAME"
                                              << "SRC" << 0 << L({"s.htm", "f.htm"});
        QTest::newRow("empty text") << ""
                                    << "A"
                                    << "HREF" << 0 << L({});
        QTest::newRow("anywhere") << "<p>x</p><i a='img/x.gif' b='no blank.gif' c='x;y.gif' d='plain' e='a<b.gif'"
                                     " f='dir/'></i>"
                                  << "'"
                                  << "" << 2 << L({"img/x.gif", "dir/"});
        QTest::newRow("script only") << "<p a='img/a.gif'><script>s='img/x.gif';</script><p b='img/y.gif'>"
                                     << "'"
                                     << "" << 1 << L({"img/x.gif"});
        QTest::newRow("between two scripts") << "<script></script><p a='img/a.gif'><script>x</script>"
                                             << "'"
                                             << "" << 1 << L({});
        QTest::newRow("> between quotes") << "<script>'<b>'img/c.gif'</script>"
                                          << "'"
                                          << "" << 2 << L({"img/c.gif"});
        QTest::newRow("no > behind") << "'img/c.gif'"
                                     << "'"
                                     << "" << 2 << L({});
        QTest::newRow("double quotes") << "<img src=\"i.gif\"><a href=\"http://h/x.htm\">"
                                       << "\""
                                       << "" << 2 << L({"i.gif", "http://h/x.htm"});
        QTest::newRow("page text") << "\"a/b.gif\" >"
                                   << "\""
                                   << "" << 2 << L({});
    }

    void scans()
    {
        QFETCH(QString, text);
        QFETCH(QString, tag);
        QFETCH(QString, attribute);
        QFETCH(int, mode);
        QFETCH(QStringList, expected);
        const std::string tagEnd = mode == 0 ? ">" : s(tag);
        QCOMPARE(scanAll(s(text), s(tag), tagEnd, s(attribute), mode), expected);
    }

    // A scan started as the scanner is made (Position 1, EndPosition 1) skips the first character.
    void initialPositions()
    {
        TMVParser p;
        QCOMPARE(p.Position, int64_t(1));
        QCOMPARE(p.EndPosition, int64_t(1));
        p.Text = "<a href=x.htm><a href=y.htm>";
        p.Tag = "A";
        p.TagEnd = ">";
        p.Attribute = "HREF";
        QCOMPARE(p.NextValue(), std::string("y.htm"));
    }

    void replaceValue()
    {
        TMVParser p;
        p.Text = "<a href=\"x.htm\">t</a><a href=\"y.htm\">u</a>";
        p.Tag = "A";
        p.TagEnd = ">";
        p.Attribute = "HREF";
        p.EndPosition = 0;
        QCOMPARE(p.NextValue(), std::string("x.htm"));
        const int64_t end = p.EndPosition;
        p.ReplaceValue("dir/longer.htm");
        QCOMPARE(p.EndPosition, end + 9);
        QCOMPARE(p.Text.substr(size_t(p.EndPosition - 1), 1), std::string(">"));
        QCOMPARE(p.NextValue(), std::string("y.htm"));
        p.ReplaceValue("z");
        QCOMPARE(p.Text, std::string("<a href=\"dir/longer.htm\">t</a><a href=\"z\">u</a>"));
        QCOMPARE(p.NextValue(), std::string());
        QCOMPARE(p.EndPosition, int64_t(0));

        // Quote mode: the same replacement keeps the scan behind the closing quote.
        TMVParser q;
        q.Text = "<i a='a/b.gif' b='c/d.gif'>";
        q.Tag = q.TagEnd = "'";
        q.QuoteMode = 2;
        q.EndPosition = 0;
        QCOMPARE(q.NextValue(), std::string("a/b.gif"));
        q.ReplaceValue("x.gif");
        QCOMPARE(q.Text.substr(size_t(q.EndPosition - 1), 1), std::string("'"));
        QCOMPARE(q.NextValue(), std::string("c/d.gif"));
        QCOMPARE(q.Text, std::string("<i a='x.gif' b='c/d.gif'>"));
    }

    // The scanner's findings equal the plain algorithm's on random texts, with replacements.
    // The tag names of a text tell exactly whether FindTag finds a tag in it: explicit cases,
    // then random texts for every tag a page pass looks for.
    void tagNamesTellWhatFindTagFinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain") << QStringLiteral("<a href=x>") << QStringLiteral("A") << true;
        QTest::newRow("absent") << QStringLiteral("<a href=x><img src=y>") << QStringLiteral("FRAME") << false;
        QTest::newRow("mixed case") << QStringLiteral("<FrAmEset>") << QStringLiteral("FRAME") << true;
        QTest::newRow("behind blanks, quotes and =") << QStringLiteral("< \r\n'\"=frame src=x>") << QStringLiteral("FRAME") << true;
        QTest::newRow("cut by a blank") << QStringLiteral("<fr ame src=x>") << QStringLiteral("FRAME") << false;
        QTest::newRow("in a comment") << QStringLiteral("<!-- <img src=x> -->") << QStringLiteral("IMG") << true;
        QTest::newRow("digit first") << QStringLiteral("<1a>") << QStringLiteral("A") << false;
        QTest::newRow("longer name") << QStringLiteral("<appletviewer>") << QStringLiteral("APPLET") << true;
        QTest::newRow("no letters") << QStringLiteral("a < b <") << QStringLiteral("A") << false;
        QTest::newRow("non-ASCII after the tag") << QString::fromUtf8("<meta\xc3\xa9>") << QStringLiteral("META") << true;
    }
    void tagNamesTellWhatFindTagFinds()
    {
        QFETCH(QString, text);
        QFETCH(QString, tag);
        QFETCH(bool, found);
        TMVParser p;
        p.Text = text.toStdString();
        p.Tag = tag.toStdString();
        p.FindTag();
        QCOMPARE(p.TagStart >= 1, found);
        QCOMPARE(TMVParser::MayHold(TMVParser::TagNamesOf(p.Text), p.Tag), found);

        std::mt19937 random(20261231u);
        for (int round = 0; round < 2000; ++round) {
            std::string sample = randomText(random);
            if (round % 3 == 0)
                sample += round % 2 ? "<FRAME " : "< meta";
            const std::vector<std::string> names = TMVParser::TagNamesOf(sample);
            for (const TLinkPass &pass : PageLinkPasses) {
                TMVParser q;
                q.Text = sample;
                q.Tag = pass.Tag;
                q.FindTag();
                QCOMPARE(TMVParser::MayHold(names, pass.Tag), q.TagStart >= 1);
            }
        }
    }

    void sameAsPlainAlgorithm_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("tag mode") << 0;
        QTest::newRow("scripts") << 1;
        QTest::newRow("anywhere") << 2;
    }

    void sameAsPlainAlgorithm()
    {
        QFETCH(int, mode);
        std::mt19937 random(20240601u + unsigned(mode));
        int findings = 0;
        for (int round = 0; round < 400; ++round) {
            const std::string text = randomText(random);
            for (const char *quote : {"'", "\""}) {
                TMVParser p;
                PlainScanner r;
                p.Text = r.Text = text;
                p.Tag = r.Tag = mode == 0 ? (quote[0] == '\'' ? "A" : "IMG") : quote;
                p.TagEnd = r.TagEnd = mode == 0 ? ">" : quote;
                p.Attribute = r.Attribute = mode == 0 ? (quote[0] == '\'' ? "HREF" : "SRC") : "";
                p.QuoteMode = uint8_t(mode);
                r.QuoteMode = mode;
                p.EndPosition = r.EndPosition = 0;
                for (int step = 0; step < 500; ++step) {
                    const std::string got = p.NextValue();
                    QCOMPARE(got, r.next());
                    QCOMPARE(p.EndPosition, r.EndPosition);
                    QCOMPARE(p.Position, r.Position);
                    if (!got.empty()) {
                        QCOMPARE(p.ValueStart, r.ValueStart);
                        const std::string by = replacementFor(got, findings++);
                        p.ReplaceValue(by);
                        r.replace(by);
                        QCOMPARE(p.Text, r.Text);
                    }
                    if (p.EndPosition == 0 || p.Position == 0)
                        break;
                }
            }
        }
        qInfo("%d findings", findings);
        QVERIFY(findings > 100);
    }

    void linkText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "<a href=x>Home</a>"
                               << "Home";
        QTest::newRow("breaks and separator")
            << QString::fromUtf8("<a href=x>  Hello\r\n World\xC2\xB6 </a>") << "Hello World";
        QTest::newRow("up to next tag") << "<a href=x>Go <b>now</b></a>"
                                        << "Go";
        QTest::newRow("image link") << "<a href=x><img src=y></a>"
                                    << "";
        QTest::newRow("to the end") << "<a href=x> last"
                                    << "last";
    }

    // What the quoted-string pass takes for an address, and what it never does.
    void looksLikeLink_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("link");
        const std::pair<const char *, bool> rows[] = {
            {"images/on.gif", true},     {"../menu.htm", true},          {"menu.htm", true},
            {"sub/", true},              {"http://o/x", true},           {"a/b.c?x=1#y", true},
            {"text/javascript", false},  {"image/png", false},           {"../", false},
            {"./", false},               {".", false},                   {"..", false},
            {"/", false},                {"\\.\\.\\/", false},     {"(.*)", false},
            {"*.htm", false},            {"no blank.gif", false},        {"zipfile.ZipInfo", false},
            {"window.location", false},  {"3.11", false},                {"javascript:go()", false},
            {"mailto:me@h", false},      {"//cdn.o/x.js", false},        {".htm", false},
            {"x;y.gif", false},          {"", false},
        };
        for (const auto &[value, link] : rows)
            QTest::newRow(value) << QString::fromUtf8(value) << link;
    }

    void looksLikeLink()
    {
        QFETCH(QString, value);
        QFETCH(bool, link);
        QCOMPARE(mv::looksLikeLink(value.toStdString()), link);
    }

    // Where a quoted string stands: script code and handlers, attribute values that can hold an
    // address, and everything that never holds one.
    void quotePlaces()
    {
        const std::string text = "<p title='t.htm' data-src='d.gif' onclick=\"go('e.htm')\">'x.htm'</p>"
                                 "<script type='text/javascript'>var a = 's.htm';</script>'y.htm'";
        mv::QuoteRegions r;
        r.Scan(text);
        auto place = [&](const std::string &quoted) {
            const int64_t open = int64_t(text.find(quoted)) + 1;
            return r.PlaceOf(open, open + int64_t(quoted.size()) - 1);
        };
        QCOMPARE(place("'t.htm'"), mv::QuotePlace::OtherAttribute);
        QCOMPARE(place("'d.gif'"), mv::QuotePlace::LinkAttribute);
        QCOMPARE(place("'e.htm'"), mv::QuotePlace::EventCode);
        QCOMPARE(place("'x.htm'"), mv::QuotePlace::Text);
        QCOMPARE(place("'text/javascript'"), mv::QuotePlace::OtherAttribute);
        QCOMPARE(place("'s.htm'"), mv::QuotePlace::ScriptCode);
        QCOMPARE(place("'y.htm'"), mv::QuotePlace::Text);
        // A longer value in front moves every place behind it.
        r.Shift(int64_t(text.find("d.gif")) + 1, 10);
        const int64_t open = int64_t(text.find("'s.htm'")) + 1 + 10;
        QCOMPARE(r.PlaceOf(open, open + 6), mv::QuotePlace::ScriptCode);
    }

    // The look for code that a page's quoted strings get in fast mode tells what a whole scan
    // tells, on pages where the two could part: code only in a comment, in a style block, in a
    // closing tag or an unquoted value, an empty script, names in any case, texts cut anywhere.
    void holdsCode_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("code");
        QTest::newRow("plain") << QStringLiteral("<p title='a.htm'><a href=\"b.htm\">x</a>") << false;
        QTest::newRow("script") << QStringLiteral("<p>x</p><SCRIPT>var a='b.htm';</SCRIPT>") << true;
        QTest::newRow("empty script") << QStringLiteral("<script></script><p>") << false;
        QTest::newRow("script in a comment") << QStringLiteral("<!-- <script>x</script> --><p>") << false;
        QTest::newRow("script in a style") << QStringLiteral("<style>p{}<script>x</script></style>") << false;
        QTest::newRow("handler") << QStringLiteral("<a href=x.htm OnClick=\"go('y.htm')\">") << true;
        QTest::newRow("unquoted handler") << QStringLiteral("<a onclick=go()>") << false;
        QTest::newRow("handler in a closing tag") << QStringLiteral("</a onclick='x'>") << true;
        QTest::newRow("name starting with on only") << QStringLiteral("<p on='x'>") << false;
        QTest::newRow("script element with digits") << QStringLiteral("<script2>x</script2>") << false;
        QTest::newRow("unclosed quote") << QStringLiteral("<a onclick='x>") << false;
        QTest::newRow("handler behind a value") << QStringLiteral("<img alt=\"a>b\" onload='f()'>") << true;
    }

    void holdsCode()
    {
        QFETCH(QString, page);
        QFETCH(bool, code);
        const std::string text = s(page);
        QCOMPARE(mv::holdsCode(text), code);
        for (size_t n = 0; n <= text.size(); ++n) {
            const std::string cut = text.substr(0, n);
            mv::QuoteRegions regions;
            regions.Scan(cut);
            QCOMPARE(mv::holdsCode(cut), regions.HoldsCode());
        }
    }

    void linkText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        TMVParser p;
        p.Text = s(text);
        p.Tag = "A";
        p.TagEnd = ">";
        p.Attribute = "HREF";
        QCOMPARE(p.GetAttributeValue(), std::string("x"));
        QCOMPARE(QString::fromStdString(p.LinkText()), expected);
        p.QuoteMode = 1;
        QCOMPARE(p.LinkText(), std::string());
    }
};

MOVREL_TEST_MAIN(TestParser)
#include "tst_parser.moc"
