// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "tests/fixtures/TestHome.h"

#include <random>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVRegistry.h"

namespace {

// Two bytes in UTF-8, C2 B6. The legacy tests below write the single byte B6 by hand instead of
// using this.
const std::string P = std::string(RecordSeparator); // "¶"

// Ends every field with the separator, the last one too, so record({"10", "", "HTML"}) gives
// "10¶¶HTML¶". Callers may stop early: a record of five fields, up to the level, is still read as
// a whole record.
std::string record(std::initializer_list<std::string> fields)
{
    std::string r;
    for (const auto &f : fields)
        r += f + P;
    return r;
}

// A task with its file in the temporary home, and a URL list written as its .dwn file.
std::unique_ptr<TMVTask> taskWithList(const std::string &name, const std::string &dwnText)
{
    // The paths follow from the name, so two tasks with one name share a .dwn file; the round trip
    // test depends on that. With an empty dwnText no file is written, which lets the save tests
    // watch for the moment it appears.
    auto task = std::make_unique<TMVTask>();
    task->Name = name;
    task->FileName = mv::test::home().path() + "Tasks/General/" + name + ".mvt";
    mv::forceDirectories(mv::extractFilePath(task->FileName));
    if (!dwnText.empty())
        (void)mv::writeFileAtomic(task->DwnFile(), dwnText);
    return task;
}

// URL, type and mark are set before AddItem, because adding already counts the item as a page or a
// resource and makes its URL known to Contains. The pointer stays in use after the call and no
// test deletes it.
TMVQItem *newItem(TMVTask *task, const std::string &url, const std::string &type, uint8_t mark = 1)
{
    auto *it = new TMVQItem;
    it->Task = task;
    it->URL() = url;
    it->SetFileType(type);
    it->SetMark(mark);
    AddItem(task, it);
    return it;
}

} // namespace

// The URL list: its file, its items' fields, states and counters, and the queue selections.
class TestUrlList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, so the two file type groups they name are
    // registered by then.
    void initTestCase()
    {
        (void)mv::RegistryStore::instance().setValue(std::string(mv::HKCU) + "\\" + FileTypesKey,
                                               "HTML",
                                               mv::RegValue::ofString(".htm;.html;.shtm;.shtml;.asp;"));
        (void)mv::RegistryStore::instance().setValue(std::string(mv::HKCU) + "\\" + FileTypesKey,
                                               "Images",
                                               mv::RegValue::ofString(".gif;.jpg;.jpeg;"));
    }

    // Shows the order of the eleven fields: state, result, type, one left empty throughout, level,
    // referrer, last modified, mark, title, size and frame. The URL has a line of its own above
    // the record.
    void recordLineLoads()
    {
        auto task = taskWithList("rec", "http://h/links.htm\r\n0" + P + P + "HTML" + P + P + "1" + P + "http://h/" + P
                                            + P + P + "Links" + P + P + P + "\r\n");
        OpenUrlList(task.get());
        QCOMPARE(task->UrlList.ItemCount(), size_t(1));
        TMVQItem *it = task->UrlList.ItemAt(0);
        // The texts, such as referrer and title, have to be loaded before they are read. State,
        // size and the frame flag are there without it, as the round trip test shows.
        LoadFields(it);
        QCOMPARE(int(it->State()), int(QItemState::None));
        QCOMPARE(it->FileType(), std::string("HTML"));
        QCOMPARE(it->Level, 1);
        QCOMPARE(it->Referrer(), std::string("http://h/"));
        // The mark field in the line is empty, and an empty mark reads as 1. The empty size reads
        // as 0 in the same way, and neither is reported as damage.
        QCOMPARE(int(it->Mark()), 1);
        QCOMPARE(it->Title(), std::string("Links"));
        QCOMPARE(it->Size, int64_t(0));
        QCOMPARE(it->URL(), std::string("http://h/links.htm"));
    }

    // States 1 and 2 stand for work that was under way when the list was written. Nobody continues
    // it after opening, so both return to None and are picked up again, while 3 (Error) and 5
    // (Saved) are results and stay.
    void openingResetsInProgressButKeepsErrors()
    {
        std::string text;
        for (int s : {1, 2, 3, 5})
            text += "http://h/" + std::to_string(s) + ".htm\r\n" + record({std::to_string(s), "", "HTML", "", "1"})
                    + "\r\n";
        text += "http://h/tail.htm\r\n"; // a URL line without its record line
        auto task = taskWithList("open", text);
        OpenUrlList(task.get());
        QCOMPARE(task->UrlList.ItemCount(), size_t(4));
        QCOMPARE(int(task->UrlList.ItemAt(0)->State()), int(QItemState::None));
        QCOMPARE(int(task->UrlList.ItemAt(1)->State()), int(QItemState::None));
        QCOMPARE(int(task->UrlList.ItemAt(2)->State()), int(QItemState::Error));
        QCOMPARE(int(task->UrlList.ItemAt(3)->State()), int(QItemState::Saved));
        QVERIFY(task->UrlList.Contains("http://h/5.htm"));
        QVERIFY(!task->UrlList.Contains("http://h/tail.htm"));
        // The four short records raise no message, so the one entry belongs to the tail.
        QCOMPARE(task->UrlListDamage.size(), size_t(1)); // told, though
    }

    // The literals are split behind \xB6 wherever a hex digit follows, because C++ would otherwise
    // read the "2", the "C" or the "1" as part of the escape. Joining them changes the bytes or
    // fails to compile.
    void legacyWindows1252ListIsRead()
    {
        // An older copy wrote the separator as the single byte 0xB6 and a title in Windows-1252.
        std::string text = "http://h/a.htm\r\n0\xB6\xB6HTML\xB6\xB6"
                           "2\xB6http://h/\xB6\xB6" "1\xB6" "Caf\xE9\xB6" "12\xB6\xB6\r\n";
        auto task = taskWithList("legacy", text);
        OpenUrlList(task.get());
        TMVQItem *it = task->UrlList.ItemAt(0);
        LoadFields(it);
        QCOMPARE(it->Level, 2);
        // The single byte E9 becomes the UTF-8 pair C3 A9, so texts in memory are UTF-8 whatever
        // the file held.
        QCOMPARE(it->Title(), std::string("Caf\xC3\xA9"));
        QCOMPARE(it->Size, int64_t(12));
        QVERIFY(SaveUrlList(task.get()).ok());
        auto saved = mv::readWholeFile(task->DwnFile());
        QVERIFY(saved.value().find("\xC2\xB6") != std::string::npos); // rewritten in UTF-8
    }

    // The character set is decided line by line. If one bad line switched the whole file to
    // Windows-1252, the valid C3 A9 in the first title would turn into two wrong characters.
    void oneLegacyLineDoesNotGarbleTheOthers()
    {
        // A UTF-8 list in which one line came out of an older copy in Windows-1252.
        std::string text = "http://h/a.htm\r\n0" + P + P + "HTML" + P + P + "1" + P + P + P + P + "Caf\xC3\xA9" + P
                           + P + P + "\r\nhttp://h/b.htm\r\n0\xB6\xB6HTML\xB6\xB6" "2\xB6\xB6\xB6\xB6" "Na\xEFve\xB6\xB6\xB6\r\n";
        auto task = taskWithList("mixed", text);
        OpenUrlList(task.get());
        TMVQItem *a = task->UrlList.ItemAt(0);
        TMVQItem *b = task->UrlList.ItemAt(1);
        LoadFields(a);
        LoadFields(b);
        QCOMPARE(a->Title(), std::string("Caf\xC3\xA9"));
        QCOMPARE(b->Title(), std::string("Na\xC3\xAFve"));
        QCOMPARE(b->Level, 2);
        // A title in another character set is stored as UTF-8.
        b->Title() = "R\xE9sum\xE9";
        // Storing converts as reading does: E9 followed by "s" is no valid UTF-8, so the title is
        // taken as Windows-1252. Loading it again proves that the stored line, not just the item,
        // holds the converted text.
        UpdateItem(b, true);
        LoadFields(b);
        QCOMPARE(b->Title(), std::string("R\xC3\xA9sum\xC3\xA9"));
    }

    // Each damaged line is told with its line number. A URL whose record is damaged leaves the
    // list and the page that led to it waits to be fetched and parsed again (which finds the URL
    // anew, with its level, mark and frame flag); when that page is not known, every page does.
    // A line that is no URL is dropped.
    void damagedRecordsAreMendedAndTold()
    {
        const std::string text = "http://h/a.htm\r\n" + record({"10", "200 OK", "HTML", "", "0"}) + "\r\n"
                                 + "http://h/b.htm\r\n" + record({"x", "", "HTML", "", "1", "http://h/a.htm"})
                                 + "\r\n" + "http://h/c.gif\r\n" + record({"5", "", "Images", "", "", "http://h/b.htm"})
                                 + "\r\n" + "junk\x01\x1B[2J\r\n" + "http://h/d.htm\r\n" + "http://h/e.htm\r\n"
                                 + record({"10", "", "HTML", "", "1", "http://h/a.htm", "", "1", "", "12x"}) + "\r\n"
                                 + "http://h/f.htm\r\n" + record({"10", "", "HTML", "", "1", "http://h/a.htm"}) + "\r\n";
        auto task = taskWithList("damaged", text);
        OpenUrlList(task.get());
        const TUrlList &list = task->UrlList;
        // b.htm has a bad state, c.gif an empty level, d.htm no record and e.htm the size "12x".
        // Only a.htm and f.htm remain.
        QCOMPARE(list.ItemCount(), size_t(2));
        // d.htm's referrer is not known: it leaves the list, and every page is parsed again.
        const std::vector<std::string> urls = {"http://h/a.htm", "http://h/f.htm"};
        // Both were stored as 10, Parsed. a.htm would go back to 0 anyway, as the referrer of
        // b.htm and e.htm, but f.htm led to nothing damaged and is reset just because d.htm's
        // referrer is unknown.
        const std::vector<int> states = {0, 0};
        const std::vector<int> levels = {0, 1};
        for (size_t k = 0; k < urls.size(); ++k) {
            TMVQItem *item = list.ItemAt(k);
            LoadFields(item);
            QCOMPARE(item->URL(), urls[k]);
            QCOMPARE(int(item->State()), states[k]);
            QCOMPARE(item->Level, levels[k]);
        }
        // Joined into one text so that an expected message may stand in any entry, and a failure
        // prints the whole report.
        const std::string told = [&] {
            std::string all;
            for (const std::string &line : task->UrlListDamage)
                all += line + "\n";
            return all;
        }();
        for (const char *expected : {"line 4: damaged record (the state is no state number)",
                                     "line 6: damaged record (the level is no number)",
                                     "line 7: not a URL line", "junk\\x01\\x1B[2J",
                                     "line 9: the record of http://h/d.htm is missing",
                                     "line 10: damaged record (the size is no number)",
                                     "the page that led to http://h/d.htm is not known; every page is fetched and parsed again"})
            QVERIFY2(told.find(expected) != std::string::npos, told.c_str());
        // The junk line holds ESC [2J, which clears a terminal's screen. The report must spell
        // such bytes out as \x1B, so that printing it cannot act on the terminal.
        QVERIFY2(told.find('\x1B') == std::string::npos, told.c_str());
        QVERIFY(told.find(task->DwnFile()) != std::string::npos);
    }

    void cutListIsTold_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("told");
        // The cut record no longer tells which page led to b.htm: the pages are parsed again.
        QTest::newRow("cut in a record") << QString::fromStdString("http://h/b.htm\r\n5" + P + "200") << 1
                                         << "line 4 has no line end; the URL is fetched again";
        QTest::newRow("cut in a URL") << QStringLiteral("http://h/b") << 1 << "line 3 has no line end; its unfinished URL is dropped";
        QTest::newRow("cut behind a URL line") << QStringLiteral("http://h/b.htm\r\n") << 1
                                               << "line 3 holds a URL without its record; the URL is dropped";
    }
    void cutListIsTold()
    {
        QFETCH(QString, tail);
        QFETCH(int, items);
        QFETCH(QString, told);
        auto task = taskWithList("cut", "http://h/a.htm\r\n" + record({"10", "", "HTML", "", "0"}) + "\r\n" + tail.toStdString());
        OpenUrlList(task.get());
        QCOMPARE(task->UrlList.ItemCount(), size_t(items));
        // Derived from the expected message instead of a column of its own: a row whose text says
        // "fetched again" also expects a.htm back at None and a second damage entry. Rewording
        // that message means changing this test too.
        const bool refound = told.contains(QStringLiteral("fetched again"));
        QCOMPARE(task->UrlList.ItemAt(0)->State(), refound ? QItemState::None : QItemState::Parsed);
        QCOMPARE(task->UrlListDamage.size(), size_t(refound ? 2 : 1));
        // The entry about the cut has to come first, and it carries both the row's own text and
        // the general remark about the end of the file.
        QVERIFY2(task->UrlListDamage[0].find(told.toStdString()) != std::string::npos, task->UrlListDamage[0].c_str());
        QVERIFY(task->UrlListDamage[0].find("ends inside a record") != std::string::npos);
    }

    // Going back to None takes out what the item had added. An error page lowers saved from 10 to
    // 9 and errors from 3 to 2; a saved item lowers saved and the bytes.
    void resetCountersOnReturnToWaiting_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("result");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("savedAfter");
        QTest::addColumn<qint64>("errorsAfter");
        QTest::addColumn<qint64>("bytesAfter");
        // Counters before: 10 saved, 3 errors, 5000 bytes of the item's kind.
        QTest::newRow("error page") << "HTML" << 3 << "404 Not Found" << qint64(0) << qint64(9) << qint64(2)
                                    << qint64(5000);
        // 5000 - 1000 = 4000 bytes; the errors stay at 3 because the item was not in error.
        QTest::newRow("saved resource 1000 bytes")
            << "Images" << 5 << "200 OK" << qint64(1000) << qint64(9) << qint64(3) << qint64(4000);
        // The number in the result text outranks Size: 5000 - 300 = 4700, and the 9999 is ignored.
        QTest::newRow("incomplete page 300 bytes")
            << "HTML" << 5 << "Incomplete (300 bytes)" << qint64(9999) << qint64(9) << qint64(3) << qint64(4700);
        // "abc" gives no number, so nothing is subtracted. Size, 50 here, is not used as a
        // substitute, and the bytes stay at 5000.
        QTest::newRow("incomplete, no number") << "HTML" << 6 << "Incomplete (abc bytes)" << qint64(50) << qint64(9)
                                               << qint64(3) << qint64(5000);
        // An item still in progress has not been counted yet, so leaving that state must not lower
        // anything, although its size is 10.
        QTest::newRow("downloading: no change") << "HTML" << 1 << "" << qint64(10) << qint64(10) << qint64(3)
                                                << qint64(5000);
    }
    void resetCountersOnReturnToWaiting()
    {
        QFETCH(QString, type);
        QFETCH(int, state);
        QFETCH(QString, result);
        QFETCH(qint64, size);
        TMVTask task;
        const bool page = type == QStringLiteral("HTML");
        (page ? task.PagesSaved : task.ResourcesSaved) = 10;
        (page ? task.PageErrors : task.ResourceErrors) = 3;
        task.TotalBytes = 5000;
        TMVQItem *it = newItem(&task, "http://h/x", type.toStdString());
        // AssignState and not SetState, since the expected values hold only if this preparation
        // leaves the counters alone. The SetState to None below is the one change being measured.
        it->AssignState(QItemState(state));
        it->DownloadResult() = result.toStdString();
        it->Size = size;
        SetState(it, QItemState::None);
        // QTEST compares with the named column and needs the same type, hence the casts to qint64.
        QTEST(qint64(page ? task.PagesSaved : task.ResourcesSaved), "savedAfter");
        QTEST(qint64(page ? task.PageErrors : task.ResourceErrors), "errorsAfter");
        QTEST(qint64(task.TotalBytes), "bytesAfter");
    }

    // Case is ignored in the path as well as in the host, so two URLs that differ only in case
    // count as one.
    void duplicateTestIgnoresCase()
    {
        TMVTask task;
        newItem(&task, "http://h/a.htm", "HTML");
        QVERIFY(task.UrlList.Contains("http://H/A.htm"));
        QVERIFY(!task.UrlList.Contains("http://h/b.htm"));
        QCOMPARE(task.TotalPages, int64_t(1));
        newItem(&task, "http://h/b.gif", "Images");
        QCOMPARE(task.TotalResources, int64_t(1));
        // Count() counts lines, a URL and a record for each item: two items make four. ItemCount()
        // gives the items.
        QCOMPARE(task.UrlList.Count(), size_t(4));
    }

    // Texts live in the item only between LoadFields and UpdateItem with true, which stores and
    // releases them. A later StoreItem finds them empty and must keep the stored ones, or every
    // change of a number would wipe the title and referrer.
    void storedTextsAreCleanedAndNeverEmptied()
    {
        TMVTask task;
        TMVQItem *it = newItem(&task, "http://h/a.htm", "HTML");
        LoadFields(it);
        it->Referrer() = "http://h/";
        it->Title() = "Two\r\nlines " + P + " and a separator";
        it->DownloadResult() = "  200 OK\r\n";
        UpdateItem(it, true);
        QVERIFY(it->Referrer().empty());
        it->Level = 4;
        StoreItem(&task, it); // released texts: the stored ones stay
        LoadFields(it);
        QCOMPARE(it->Referrer(), std::string("http://h/"));
        // The line break and the separator are removed, not replaced, which joins "Two" and
        // "lines" and leaves two blanks where the separator stood. Left in, either would break the
        // two-line layout or move the later fields.
        QCOMPARE(it->Title(), std::string("Twolines  and a separator"));
        QCOMPARE(it->DownloadResult(), std::string("200 OK"));
        QCOMPARE(it->Level, 4);
        // A referrer holding the separator cannot shift the fields behind it.
        it->Referrer() = "http://h/" + P + "x";
        UpdateItem(it, true);
        LoadFields(it);
        QCOMPARE(it->Level, 4);
        QCOMPARE(it->Title(), std::string("Twolines  and a separator"));
        // The whole line, every field in its place: released texts taken from the stored line,
        // numbers as written, the frame mark as it is.
        it->LastModified() = "Tue, 01 Dec 2026 10:00:00 GMT";
        UpdateItem(it, true);
        it->AssignState(QItemState::Saved);
        // Too large for 32 bits, so a narrower type anywhere on the way to the line would show.
        it->Size = 1234567890123;
        it->SetMark(mv::mark::Map);
        it->SetFrame("Y");
        StoreItem(&task, it);
        QCOMPARE(task.UrlList.Line(1),
                 record({std::to_string(int(QItemState::Saved)), "200 OK", "HTML", "", "4", "http://h/x",
                         "Tue, 01 Dec 2026 10:00:00 GMT", std::to_string(int(mv::mark::Map)),
                         "Twolines  and a separator", "1234567890123", "Y"}));
    }

    // Calls are counted in ChangesSinceSave: ten leave the file unwritten, the eleventh writes it
    // and sets the count back to 0. The name must belong to this test alone, since a file left by
    // another would fail the first check.
    void saveSoonWritesEveryEleventhCall()
    {
        auto task = taskWithList("soon", "");
        newItem(task.get(), "http://h/", "HTML");
        for (int i = 0; i < 10; ++i) {
            SaveUrlListSoon(task.get());
            QVERIFY(!mv::fileExists(task->DwnFile()));
        }
        SaveUrlListSoon(task.get());
        QVERIFY(mv::fileExists(task->DwnFile()));
        QVERIFY(!task->Dirty);
        QCOMPARE(task->ChangesSinceSave, 0);
    }

    // The second call writes, long before an eleventh is reached, because time alone is enough.
    // The stamp is moved back 31 seconds to spare the test the wait.
    void saveSoonWritesAtLeastEveryHalfMinute()
    {
        auto task = taskWithList("halfminute", "");
        newItem(task.get(), "http://h/", "HTML");
        SaveUrlListSoon(task.get());
        QVERIFY(!mv::fileExists(task->DwnFile()));
        task->DwnSavedAt -= std::chrono::seconds(31); // the last write half a minute ago
        SaveUrlListSoon(task.get());
        QVERIFY(mv::fileExists(task->DwnFile()));
        QCOMPARE(task->ChangesSinceSave, 0);
    }

    // StartFresh puts the start page at index 0, so the image is item 1 after reopening. The image
    // is loaded before its texts change and stored after its state changes, so that the record
    // holds both.
    void saveAndReopenRoundTrip()
    {
        auto task = taskWithList("round", "");
        task->URL = "http://h/start.htm";
        StartFresh(task.get());
        TMVQItem *img = newItem(task.get(), "http://h/i.gif", "Images");
        LoadFields(img);
        img->Level = 2;
        img->Size = 77;
        img->SetFrame("Y");
        img->LastModified() = "Tue, 01 Dec 2026 10:00:00 GMT";
        SetState(img, QItemState::Saved);
        UpdateItem(img, true);
        QVERIFY(SaveUrlList(task.get()).ok());
        const std::string before = mv::readWholeFile(task->DwnFile()).value();

        // Same name and empty text: nothing is written here, and the new task opens the file the
        // first one saved.
        auto again = taskWithList("round", "");
        OpenUrlList(again.get());
        QCOMPARE(again->UrlList.ItemCount(), size_t(2));
        TMVQItem *it = again->UrlList.ItemAt(1);
        QCOMPARE(int(it->State()), int(QItemState::Saved));
        QCOMPARE(it->Size, int64_t(77));
        QVERIFY(it->IsFrame());
        LoadFields(it);
        QCOMPARE(it->LastModified(), std::string("Tue, 01 Dec 2026 10:00:00 GMT"));
        QVERIFY(SaveUrlList(again.get()).ok());
        // Compared byte for byte: opening and saving an unchanged list must not alter the file,
        // not even its empty fields.
        QCOMPARE(mv::readWholeFile(again->DwnFile()).value(), before);
    }

    // Map applies to one run. StartFresh passes it on to the first item as its mark and sets the
    // task to Rerun, so the next run is an ordinary one.
    void startFreshSeedsTheStartUrl()
    {
        TMVTask task;
        task.URL = "http://h/a/index.htm";
        task.RunMode = RunMode::Map;
        StartFresh(&task);
        TMVQItem *it = task.UrlList.ItemAt(0);
        QCOMPARE(int(it->Mark()), int(mv::mark::Map));
        QCOMPARE(int(task.RunMode), int(RunMode::Rerun));
        QCOMPARE(it->FileType(), std::string("HTML"));
        QCOMPARE(task.UrlList.Line(0), std::string("http://h/a/index.htm"));
        // The "2" in the eighth field is the Map mark. Level and size are written as "0", while
        // texts that are not known stay empty.
        QCOMPARE(task.UrlList.Line(1), record({"0", "", "HTML", "", "0", "", "", "2", "", "0", ""}));
        QVERIFY(!task.LastRun.IsZero());
    }

    // The mark weighs as much as the state. A page marked Update is offered for download even
    // while Downloading, and a resource marked Map is not offered at all.
    void selectionEdgeCases()
    {
        TMVTask task;
        TMVQItem *mapped = newItem(&task, "http://h/m.htm", "HTML", mv::mark::Map);
        mapped->AssignState(QItemState::Saved);
        TMVQItem *update = newItem(&task, "http://h/u.htm", "HTML", mv::mark::Update);
        update->AssignState(QItemState::Downloading);
        QCOMPARE(NextPageToDownload(&task), update);
        TMVQItem *mapRes = newItem(&task, "http://h/r.gif", "Images", mv::mark::Map);
        QVERIFY(NextResourceToDownload(&task) == nullptr);
        (void)mapRes;
        // A page with the Map mark is still parsed once it is saved, as its links are what a map
        // needs.
        QCOMPARE(NextPageToParse(&task), mapped);
    }

    // The selections keep cursors instead of scanning from the start, and the pages to parse an
    // index for the parsers that skip the pages others hold; under any sequence of changes they
    // must return exactly the item that a scan returns.
    void selectionsMatchAFullScan()
    {
        TMVTask task;
        // A fixed seed, so that a failing step comes up again when the same build is run once
        // more.
        std::mt19937 rng(1234);
        // The reference answer: the first item in list order that Eligible accepts. It shares that
        // rule with the list, so this test checks the cursors and the index but not the rule
        // itself.
        auto scan = [&](int sel) -> TMVQItem * {
            for (size_t k = 0; k < task.UrlList.ItemCount(); ++k)
                if (TUrlList::Eligible(sel, task.UrlList.ItemAt(k)))
                    return task.UrlList.ItemAt(k);
            return nullptr;
        };
        auto scanAfter = [&](int sel, size_t from) -> TMVQItem * {
            for (size_t k = from + 1; k < task.UrlList.ItemCount(); ++k)
                if (TUrlList::Eligible(sel, task.UrlList.ItemAt(k)))
                    return task.UrlList.ItemAt(k);
            return nullptr;
        };
        for (int step = 0; step < 20000; ++step) {
            // Out of ten draws two add an item, four change a state, one changes a mark and three
            // query. Changes outnumber queries so that cursors have time to go stale.
            const int op = int(rng() % 10);
            const size_t n = task.UrlList.ItemCount();
            // An empty list forces an addition, because rng() % n below would divide by zero.
            if (op < 2 || n == 0) {
                // The step number keeps the URLs distinct. Ending and type are drawn separately,
                // so "x.gif" may well be a page; the type is what counts.
                newItem(&task,
                        "http://h/" + std::to_string(step) + (rng() % 2 ? ".htm" : ".gif"),
                        rng() % 2 ? "HTML" : "Images",
                        uint8_t(rng() % 4));
            } else if (op < 6) {
                // Any of the states 0 to 10, backwards too: an item far before a cursor can become
                // eligible again, and the cursor must then return to it.
                SetState(task.UrlList.ItemAt(rng() % n), QItemState(rng() % 11));
            } else if (op < 7) {
                // The mark is set on the item directly, without UpdateItem or StoreItem, and the
                // selections must notice it all the same.
                task.UrlList.ItemAt(rng() % n)->SetMark(uint8_t(rng() % 4));
            } else {
                const int sel = int(rng() % 3);
                TMVQItem *got = task.UrlList.Next(sel);
                QCOMPARE(got, scan(sel));
                const size_t from = rng() % n;
                // Starts strictly behind the given item, which need not be eligible itself.
                QCOMPARE(task.UrlList.NextAfter(sel, task.UrlList.ItemAt(from)), scanAfter(sel, from));
                // Half of the time the item found is taken as a worker would take it: Parsed for
                // selection 2, the pages to parse, Downloading for the other two. This moves the
                // cursors forward in the usual way.
                if (got && rng() % 2)
                    SetState(got, sel == 2 ? QItemState::Parsed : QItemState::Downloading);
            }
        }
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included below it.
MOVREL_TEST_MAIN(TestUrlList)
#include "tst_urllist.moc"
