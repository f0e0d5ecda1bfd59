// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <string>
#include <vector>

#include <QtTest>

#include "platform/MVText.h"
#include "tests/fixtures/TestHome.h"

using Items = std::vector<std::string>;
// QtTest keeps the values of data columns in metatypes, so both types must be declared before
// addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Items)
Q_DECLARE_METATYPE(std::string)

namespace
{

// The size is passed on, so zero bytes inside the string survive the conversion.
QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// A bare literal streamed into a data row is stored as a QString, which would not match a
// std::string column. Wrapping it here gives the row the type that QFETCH asks for.
std::string str(const char *s)
{
    return std::string(s);
}

} // namespace

// Tests of the shared text helpers: comma text, case-insensitive search and replace, numbers,
// the Windows-1252 fallback and Base64.
class TestText : public QObject
{
    Q_OBJECT

private slots:
    void commaTextWrites_data();
    void commaTextWrites();
    void splitCommaTextReads_data();
    void splitCommaTextReads();
    void commaTextRoundTrips_data();
    void commaTextRoundTrips();
    void replaceText_data();
    void replaceText();
    void textBetween_data();
    void textBetween();
    void caseHelpers();
    void numbers_data();
    void numbers();
    void utf8Validity_data();
    void utf8Validity();
    void windows1252();
    void base64_data();
    void base64();
};

void TestText::commaTextWrites_data()
{
    QTest::addColumn<Items>("items");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << Items{"a", "b", "c"} << QByteArray("a,b,c");
    // No items and one empty item must give different text, or the reader could not tell them
    // apart: this row gives nothing, while "only empty" below gives a pair of quotes.
    QTest::newRow("none") << Items{} << QByteArray("");
    // The reader splits at blanks as well as at commas, so an item with a blank in it has to be
    // quoted.
    QTest::newRow("blank") << Items{"a b", "c"} << QByteArray("\"a b\",c");
    QTest::newRow("comma") << Items{"a,b"} << QByteArray("\"a,b\"");
    // Each inner quote is doubled and the whole item is then quoted: say "hi" becomes "say
    // ""hi""".
    QTest::newRow("quote doubled") << Items{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("lone quote") << Items{"a\"b"} << QByteArray("\"a\"\"b\"");
    // The tab is written raw between the quotes, without any escape.
    QTest::newRow("control char") << Items{"a\tb"} << QByteArray("\"a\tb\"");
    QTest::newRow("empty item") << Items{"a", "", "b"} << QByteArray("a,\"\",b");
    QTest::newRow("only empty") << Items{""} << QByteArray("\"\"");
    QTest::newRow("non-ascii kept") << Items{"caf\xC3\xA9", "x"} << QByteArray("caf\xC3\xA9,x");
    QTest::newRow("semicolon kept") << Items{".htm;.html;"} << QByteArray(".htm;.html;");
}

void TestText::commaTextWrites()
{
    QFETCH(Items, items);
    QFETCH(QByteArray, text);
    QCOMPARE(bytes(mv::commaText(items)), text);
}

void TestText::splitCommaTextReads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Items>("items");
    QTest::newRow("plain") << QByteArray("a,b,c") << Items{"a", "b", "c"};
    QTest::newRow("empty text") << QByteArray("") << Items{};
    QTest::newRow("only blanks") << QByteArray("   ") << Items{};
    QTest::newRow("blank splits") << QByteArray("a b") << Items{"a", "b"};
    // Blanks next to a comma belong to that separator and make no items of their own, so this
    // gives two items, not four or five.
    QTest::newRow("blanks around commas") << QByteArray("  a ,  b  ") << Items{"a", "b"};
    QTest::newRow("quoted blank and comma") << QByteArray("\"a b\",\"c,d\"") << Items{"a b", "c,d"};
    QTest::newRow("doubled quote") << QByteArray("\"x\"\"y\"") << Items{"x\"y"};
    QTest::newRow("empty quoted") << QByteArray("a,\"\",b") << Items{"a", "", "b"};
    // Unlike a run of blanks, two commas in a row do enclose an empty item.
    QTest::newRow("two commas") << QByteArray("a,,b") << Items{"a", "", "b"};
    // A comma at the end opens one more item, which is empty.
    QTest::newRow("trailing comma") << QByteArray("a,") << Items{"a", ""};
    // Without its closing quote, the item runs to the end of the text and is not dropped.
    QTest::newRow("unclosed quote") << QByteArray("\"a b") << Items{"a b"};
    // The closing quote ends the item even where no separator follows, so the b behind it begins a
    // new one.
    QTest::newRow("text behind quote") << QByteArray("\"a\"b") << Items{"a", "b"};
    QTest::newRow("tab and newline") << QByteArray("a\tb\nc") << Items{"a", "b", "c"};
}

void TestText::splitCommaTextReads()
{
    QFETCH(QByteArray, text);
    QFETCH(Items, items);
    // The view gets an explicit size, so the text is taken at its full length and not up to a zero
    // byte.
    QCOMPARE(mv::splitCommaText(std::string_view(text.constData(), size_t(text.size()))), items);
}

void TestText::commaTextRoundTrips_data()
{
    QTest::addColumn<Items>("items");
    // These are the items that would be lost or changed if they were written bare: a comma or
    // blank would split them, blanks at the edges would be trimmed and an empty item could vanish.
    QTest::newRow("mixed") << Items{"http://h/a b.htm", "", "\"", ",", " lead", "trail ", "x\x01y"};
    QTest::newRow("one empty") << Items{""};
    QTest::newRow("quotes only") << Items{"\"\"", "\"a\""};
    QTest::newRow("utf8") << Items{"\xC2\xA1\xC2\xBF", "\xE2\x82\xAC 1"};
}

void TestText::commaTextRoundTrips()
{
    QFETCH(Items, items);
    QCOMPARE(mv::splitCommaText(mv::commaText(items)), items);
}

void TestText::replaceText_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("oldText");
    QTest::addColumn<std::string>("newText");
    QTest::addColumn<bool>("all");
    QTest::addColumn<std::string>("result");
    // Each of the three letters becomes two, which makes six. The search goes on behind the
    // inserted text; if it looked there again, it would keep finding a new "a" and never end.
    QTest::newRow("replaced text not searched again") << str("aaa") << str("a") << str("aa") << true << str("aaaaaa");
    // Only the first letter is replaced: "aa" and the remaining "aa" make four.
    QTest::newRow("first only") << str("aaa") << str("a") << str("aa") << false << str("aaaa");
    QTest::newRow("ignores case") << str("x.ASP?y.asp") << str(".asp") << str(".html") << true << str("x.html?y.html");
    // "&AMP;" stands first and matches in spite of its case, so it is the one replaced, and the
    // exact "&amp;" behind it stays.
    QTest::newRow("first ignoring case") << str("A&AMP;b&amp;") << str("&amp;") << str("&") << false << str("A&b&amp;");
    QTest::newRow("absent") << str("abc") << str("x") << str("y") << true << str("abc");
    // An empty search text would match at every place, so it has to count as no match and leave
    // the text alone.
    QTest::newRow("empty old") << str("abc") << str("") << str("y") << true << str("abc");
    QTest::newRow("removal") << str("a\r\nb\r\n") << str("\r\n") << str("") << true << str("ab");
    // Both ends are replaced and the "a" between them stays. The new text holds the old one twice,
    // so searching it again would not come to an end.
    QTest::newRow("new contains old") << str("/./a/./") << str("/./") << str("/./x/./") << true
                                      << str("/./x/./a/./x/./");
    // Matches do not overlap: the first takes places 0 and 1, the next takes 2 and 3, and the one
    // that could begin at 1 is not used.
    QTest::newRow("overlapping") << str("aaaa") << str("aa") << str("b") << true << str("bb");
}

void TestText::replaceText()
{
    QFETCH(std::string, text);
    QFETCH(std::string, oldText);
    QFETCH(std::string, newText);
    QFETCH(bool, all);
    QFETCH(std::string, result);
    QCOMPARE(ReplaceText(text, oldText, newText, all), result);
}

void TestText::textBetween_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("start");
    QTest::addColumn<std::string>("stop");
    QTest::addColumn<std::string>("result");
    QTest::newRow("basic") << str("<title>Home</title>") << str("<title>") << str("</title>") << str("Home");
    // The "]" at place 1 is passed over because it stands before the "[" at 3. The first one
    // behind that is at 5, which leaves the "x".
    QTest::newRow("first start, first stop behind it") << str("b]a[x]y[z]") << str("[") << str("]") << str("x");
    QTest::newRow("start missing") << str("abc") << str("[") << str("]") << str("");
    // A missing stop marker gives an empty result, not the rest of the text. A caller therefore
    // can't tell a missing marker from an empty stretch, as in "empty between".
    QTest::newRow("stop missing") << str("a[bc") << str("[") << str("]") << str("");
    QTest::newRow("stop only before start") << str("]a[b") << str("[") << str("]") << str("");
    QTest::newRow("empty between") << str("[]") << str("[") << str("]") << str("");
    // The search for the stop begins behind the start marker. Otherwise the opening quote would
    // also be taken as the closing one.
    QTest::newRow("same marker") << str("'one' 'two'") << str("'") << str("'") << str("one");
    // Here case matters, unlike in ReplaceText, which would match these tags.
    QTest::newRow("case counts") << str("<TITLE>x</TITLE>") << str("<title>") << str("</title>") << str("");
}

void TestText::textBetween()
{
    QFETCH(std::string, text);
    QFETCH(std::string, start);
    QFETCH(std::string, stop);
    QFETCH(std::string, result);
    QCOMPARE(TextBetween(text, start, stop), result);
}

void TestText::caseHelpers()
{
    // Only A to Z change case; UTF-8 bytes stay as they are.
    QCOMPARE(mv::lowerCase("AbC-\xC3\x89"), str("abc-\xC3\x89"));
    QCOMPARE(mv::upperCase("http://h/\xC3\xA9"), str("HTTP://H/\xC3\xA9"));
    QVERIFY(mv::sameText("File Types", "FILE TYPES"));
    QVERIFY(!mv::sameText("abc", "abcd"));
    // Only the sign of the result is a promise, so these checks never compare it with a certain
    // number.
    QVERIFY(mv::compareText("abc", "ABD") < 0);
    QVERIFY(mv::compareText("b", "A") > 0);
    QVERIFY(mv::compareText("ab", "AB") == 0);
    // When one text is the beginning of the other, the shorter one sorts first.
    QVERIFY(mv::compareText("ab", "abc") < 0);
    QVERIFY(mv::startsWithNoCase("HTTP://h/", "http://"));
    // The text is shorter than the prefix, so the comparison has to stop at its end and answer no.
    QVERIFY(!mv::startsWithNoCase("htt", "http://"));
    QVERIFY(mv::startsWith("abc", "ab") && !mv::startsWith("abc", "AB"));
    QVERIFY(mv::endsWith("x.htm", ".htm") && !mv::endsWith("m", ".htm"));
    QCOMPARE(mv::findNoCase("a.HTM.htm", ".htm"), size_t(1));
    // The match at place 1 lies in front of the start, so the next one is found. The result counts
    // from the beginning of the text, not from the start given.
    QCOMPARE(mv::findNoCase("a.HTM.htm", ".htm", 2), size_t(5));
    QCOMPARE(mv::findNoCase("abc", "abcd"), std::string::npos);
    // An empty part is found right where the search starts, even at the very end of the text. A
    // start beyond the end finds nothing, as the next check shows.
    QCOMPARE(mv::findNoCase("abc", "", 3), size_t(3));
    QCOMPARE(mv::findNoCase("abc", "a", 9), std::string::npos);
    QVERIFY(mv::containsNoCase("X=GIF", "=gif"));
    QCOMPARE(mv::findNoCase("x MailTo:y", "mAILTO:"), size_t(2));
    QCOMPARE(mv::findNoCase("aaAB", "ab"), size_t(2)); // a first letter that starts no match
    QCOMPARE(mv::findNoCase("abAB", "AB", 1), size_t(2));
    QCOMPARE(mv::findNoCase("xyz", "Z"), size_t(2));
    // A part with a character of one case is found by that character: the first place still
    // wins, the part must fit behind `from` and in front of the end, and the letters around it
    // still compare in either case.
    QCOMPARE(mv::findNoCase("a:b A:B a:b", "a:B"), size_t(0));
    // The match at 0 now lies before the start, so the upper-case "A:B" at 4 is the first one
    // left.
    QCOMPARE(mv::findNoCase("a:b A:B a:b", "a:B", 1), size_t(4));
    QCOMPARE(mv::findNoCase("xa:b", "a:b", 2), std::string::npos); // starts in front of `from`
    QCOMPARE(mv::findNoCase("ab:", "b:c"), std::string::npos);     // would run past the end
    // The colon at 0 is followed by an x, so a failed try at one colon must lead on to the next.
    QCOMPARE(mv::findNoCase(":x:y", ":Y"), size_t(2));
    // ".ASp" at place 1 would match too, but it begins before the start.
    QCOMPARE(mv::findNoCase("q.ASpx.asp", ".asp", 2), size_t(6));
    // The first "mailto" lacks the colon and fails only at its last character; the search must
    // still find the whole word at 7.
    QCOMPARE(mv::findNoCase("mailto mailto:", "MAILTO:"), size_t(7));
    QCOMPARE(mv::findNoCase("&AMP;&amp", "&amp;"), size_t(0));
    // From place 1 only one character is left, too few for the part.
    QCOMPARE(mv::findNoCase("::", "::", 1), std::string::npos);
    QCOMPARE(mv::findNoCase("xyz", "yzz"), std::string::npos);
    // Only the ends are trimmed; the blank between the letters stays.
    QCOMPARE(mv::trim(" \t a b \r\n"), str("a b"));
    QCOMPARE(mv::trim("   "), str(""));
    QCOMPARE(mv::replaceAll("a\\b\\c", "\\", "/"), str("a/b/c"));
    // Unlike ReplaceText this search minds case: the capital A stays, and the inserted letters are
    // not searched again.
    QCOMPARE(mv::replaceAll("aAa", "a", "aa"), str("aaAaa"));
}

void TestText::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
    QTest::newRow("beyond 32 bits") << QByteArray("5000000000") << true << qint64(5000000000LL);
    QTest::newRow("negative") << QByteArray("-42") << true << qint64(-42);
    QTest::newRow("plus") << QByteArray("+7") << true << qint64(7);
    QTest::newRow("blanks") << QByteArray(" 12 ") << true << qint64(12);
    QTest::newRow("max") << QByteArray("9223372036854775807") << true << qint64(INT64_MAX);
    // The smallest value has a magnitude one greater than the largest, so it does not fit if the
    // digits are first read as a positive number and then negated.
    QTest::newRow("min") << QByteArray("-9223372036854775808") << true << qint64(INT64_MIN);
    // One more than the largest value. In the failing rows the value column holds -1, the default
    // that numbers() passes to strToInt64Def.
    QTest::newRow("overflow") << QByteArray("9223372036854775808") << false << qint64(-1);
    QTest::newRow("far overflow") << QByteArray("99999999999999999999") << false << qint64(-1);
    QTest::newRow("empty") << QByteArray("") << false << qint64(-1);
    QTest::newRow("sign only") << QByteArray("-") << false << qint64(-1);
    QTest::newRow("letters") << QByteArray("12a") << false << qint64(-1);
    QTest::newRow("inner blank") << QByteArray("1 2") << false << qint64(-1);
}

void TestText::numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    const std::string s = text.toStdString();
    // A value that no row expects, so a write to it on failure would show.
    int64_t parsed = 99;
    QCOMPARE(mv::tryParseInt64(s, parsed), ok);
    if (ok)
        QCOMPARE(qint64(parsed), value);
    else
        QCOMPARE(parsed, int64_t(99)); // untouched on failure
    // This runs for both outcomes: a good row expects its number here, a bad one the default of
    // -1.
    QCOMPARE(qint64(mv::strToInt64Def(s, -1)), value);
}

void TestText::utf8Validity_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ascii") << QByteArray("abc") << true;
    QTest::newRow("two bytes") << QByteArray("\xC2\xA1") << true;
    QTest::newRow("euro") << QByteArray("\xE2\x82\xAC") << true;
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << true;
    QTest::newRow("latin-1 byte") << QByteArray("caf\xE9") << false;
    QTest::newRow("cut short") << QByteArray("\xE2\x82") << false;
    // These two bytes would decode to 0x2F, the slash, which must be written as one byte. The next
    // row does the same with three bytes.
    QTest::newRow("over-long slash") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("over-long three") << QByteArray("\xE0\x80\xAF") << false;
    // The bytes would decode to U+D800, a surrogate, which UTF-8 may not encode.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    // This would be U+110000, one past the last code point, U+10FFFF.
    QTest::newRow("beyond unicode") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("lone continuation") << QByteArray("\x80") << false;
    // Long ASCII runs are checked a word at a time: bad bytes before, inside and after them.
    QTest::newRow("long ascii") << QByteArray("0123456789abcdefghijklmnopq") << true;
    // Seven letters put the bad byte in the last place of the first eight. The literal is split
    // because the letters a to f behind it would be read as further digits of the hex escape.
    QTest::newRow("bad byte in the eighth place") << QByteArray("abcdefg\xE9" "abcdefgh") << false;
    QTest::newRow("bad byte after a word") << QByteArray("abcdefgh\xE9") << false;
    QTest::newRow("bad byte in the tail") << QByteArray("abcdefghijklmnop" "ab\xE9") << false;
    // Six letters put the euro sign at places 6 to 8, across the border between the first eight
    // bytes and the next. It must still be read as one character.
    QTest::newRow("sequence across a word") << QByteArray("abcdef\xE2\x82\xAC" "abcdefghij") << true;
    // The sequence starts at place 7 and goes on at 8, but then a letter stands where its third
    // byte should be.
    QTest::newRow("cut across a word") << QByteArray("abcdefg\xE2\x82" "abcdefgh") << false;
}

void TestText::utf8Validity()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QCOMPARE(mv::isValidUtf8(text.toStdString()), valid);
}

void TestText::windows1252()
{
    // Every byte maps to the code point of the Windows-1252 table; the five undefined bytes
    // keep their Latin-1 code point. Compare against the table independently of our code.
    static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    for (int b = 1; b < 256; ++b) {
        const std::string in(1, char(b));
        const std::string out = mv::windows1252ToUtf8(in);
        QVERIFY2(mv::isValidUtf8(out), qPrintable(QString::number(b)));
        const QString decoded = QString::fromUtf8(bytes(out));
        // Every code point in the table fits in a single UTF-16 unit, so one byte in must give
        // exactly one QChar out.
        QCOMPARE(decoded.size(), 1);
        // Only 0x80 to 0x9F need the table: 0x80 takes high[0], which is 0x20AC. Any other byte is
        // its own code point, so 0xE9 stays 0xE9.
        const char16_t expected = (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : char16_t(b);
        QCOMPARE(uint(decoded.at(0).unicode()), uint(expected));
    }
    QCOMPARE(mv::windows1252ToUtf8("\x80 \x99 \xA1\xBF\xA6\xB0"),
             str("\xE2\x82\xAC \xE2\x84\xA2 \xC2\xA1\xC2\xBF\xC2\xA6\xC2\xB0"));
    // Valid UTF-8 is kept as it is; anything else is taken as Windows-1252.
    QCOMPARE(mv::toUtf8Text("\xC2\xA1x"), str("\xC2\xA1x"));
    // A lone 0xA1 is no valid UTF-8, so the whole text is converted and the byte becomes the two
    // bytes of U+00A1.
    QCOMPARE(mv::toUtf8Text("\xA1x"), str("\xC2\xA1x"));
    QCOMPARE(mv::toUtf8Text(""), str(""));
}

void TestText::base64_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty") << QByteArray();
    // One, two and three bytes cover each way a Base64 group can end: "f" gives "Zg==", "fo" gives
    // "Zm8=" and "foo" gives "Zm9v" without padding.
    QTest::newRow("one") << QByteArray("f");
    QTest::newRow("two") << QByteArray("fo");
    QTest::newRow("three") << QByteArray("foo");
    QTest::newRow("credentials") << QByteArray("user:pa ss");
    // All 256 byte values, zero among them, so the encoder can neither stop at a zero byte nor
    // mishandle those above 0x7F. As 256 is 85 times 3 plus 1, the last group is padded too.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    QTest::newRow("every byte") << all;
}

void TestText::base64()
{
    QFETCH(QByteArray, input);
    const std::string encoded = mv::base64Encode(std::string_view(input.constData(), size_t(input.size())));
    // Qt's encoder serves as the reference, so no encoded text has to be kept in the rows.
    QCOMPARE(bytes(encoded), input.toBase64());
}

MOVREL_TEST_MAIN(TestText)
#include "tst_text.moc"
