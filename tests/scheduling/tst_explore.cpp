// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVErrorReport.h"
#include "scheduling/MVExplore.h"
#include "tests/fixtures/TestHome.h"

using mv::explore::MarkCommand;
// Drives the marking commands and the error report on small tasks built on disk, then checks the
// result in memory and in the files. Entries are turned into URL list text, writeSampleTask stores
// that beside a task file, and a freshly loaded task is handed to the code under test. Marking
// tests load the list items first and afterwards read back the states, marks and counters. Report
// tests compare the HTML page written to the temp folder. The shared user interface and temp
// folder are set once, before the first test.
Q_DECLARE_METATYPE(MarkCommand)

namespace
{

// The two bytes are the UTF-8 form of the pilcrow sign, so the separator is a string and not a
// single char.
const std::string Sep = "\xC2\xB6";

// One URL of a test list: URL, state, result, type, referrer, mark, size.
struct Entry {
    std::string url;
    // The numbers are the ones stored in the list file. In the sample list 0 is waiting, 3 error,
    // 5 saved and 10 parsed.
    int state;
    std::string result, type, referrer;
    // 0 is no mark and 1 the download mark. The command tests also expect 2 after a map command
    // and 3 after an update command.
    int mark;
    int64_t size;
};

// Builds the record line that follows a URL line. The position of a field is its meaning: the
// tests read state at 0, result at 1 and mark at 7, so a field added or moved here shifts all the
// later ones.
std::string record(const Entry &e)
{
    const std::string fields[11] = {std::to_string(e.state),
                                    e.result,
                                    e.type,
                                    "",
                                    "1",
                                    e.referrer,
                                    "",
                                    std::to_string(e.mark),
                                    "",
                                    std::to_string(e.size),
                                    ""};
    std::string r;
    // A separator follows every field, the last empty one too. The first sample entry becomes
    // 10¶OK¶HTML¶¶1¶¶¶1¶¶100¶¶.
    for (const std::string &f : fields)
        r += f + Sep;
    return r;
}

// Each entry takes two lines, the URL and then its record, both ended by CR LF. Counted from zero,
// records therefore stand on the odd lines, which statesAndMarks relies on.
std::string listText(const std::vector<Entry> &entries)
{
    std::string text;
    for (const Entry &e : entries)
        text += e.url + "\r\n" + record(e) + "\r\n";
    return text;
}

// index (parsed), logo (saved), missing (error), wait (waiting, unmarked), pending (waiting),
// broken (error, cut short).
const std::vector<Entry> &sampleList()
{
    // The tests address these entries by index, and the expected state strings follow the same
    // order. Inserting or reordering an entry means changing the selections and expectations
    // below.
    static const std::vector<Entry> list = {
        {"http://s.test/index.htm", 10, "OK", "HTML", "", 1, 100},
        {"http://s.test/logo.gif", 5, "OK", "Images", "http://s.test/index.htm", 1, 50},
        {"http://s.test/missing.htm", 3, "404 Not Found", "HTML", "http://s.test/index.htm", 1, 0},
        {"http://s.test/wait.htm", 0, "", "HTML", "http://s.test/index.htm", 0, 0},
        {"http://s.test/pending.gif", 0, "", "Images", "http://s.test/index.htm", 1, 0},
        {"http://s.test/broken.gif", 3, "Incomplete (30 bytes)", "Images", "http://s.test/index.htm", 1, 0},
    };
    return list;
}

// The field order matches the five numbers in the counters column of the marking table, since the
// expected value is filled from them by position.
struct Counters {
    int64_t pagesSaved, pageErrors, resourcesSaved, resourceErrors, totalBytes;
    bool operator==(const Counters &) const = default;
};

Counters countersOf(const TMVTask &t)
{
    return {t.PagesSaved, t.PageErrors, t.ResourcesSaved, t.ResourceErrors, t.TotalBytes};
}

// The task file and its URL list file, as a finished run leaves them.
std::unique_ptr<TMVTask> writeSampleTask(const std::string &name, const std::vector<Entry> &entries)
{
    // This first object only produces the files. The test gets a second one, loaded from disk, so
    // it starts from what was really stored and not from values left in memory.
    TMVTask t;
    t.Name = name;
    t.FileName = App().TasksFolder + "General/" + name + ".mvt";
    t.URL = "http://s.test/index.htm";
    t.StartPageTitle = "Sample";
    t.Status = TaskStatus::TaskComplete;
    // The counters fit sampleList: a failed URL counts as saved and as an error. Pages are index
    // and missing (2, with 1 error), resources are logo and broken (2, with 1 error), and the
    // bytes are 100 + 50 = 150. They stay the same whatever entries are passed.
    t.PagesSaved = 2;
    t.PageErrors = 1;
    t.ResourcesSaved = 2;
    t.ResourceErrors = 1;
    t.TotalBytes = 150;
    t.TotalPages = 3;
    t.TotalResources = 3;
    // A QVERIFY cannot be used here, because it returns without a value and this function has to
    // return a task. A failed write ends the whole test program instead.
    if (!t.Save() || !mv::writeFileAtomic(t.DwnFile(), listText(entries)))
        qFatal("cannot write the sample task");
    auto loaded = std::make_unique<TMVTask>();
    loaded->FileName = t.FileName;
    loaded->Load();
    return loaded;
}

// The state and mark fields of every record of a URL list file.
std::string statesAndMarks(const std::string &dwnFile)
{
    // Reads the file and not the items in memory, so the comparison proves that the change was
    // stored.
    const std::string text = mv::readWholeFile(dwnFile).value();
    std::string out;
    size_t from = 0;
    int line = 0;
    while (from < text.size()) {
        const size_t end = text.find("\r\n", from);
        const std::string l = text.substr(from, end - from);
        // Even lines hold URLs and are skipped. For the unchanged sample list the result is "10:1
        // 5:1 3:1 0:0 0:1 3:1 ", with a space after the last pair too.
        if (line++ % 2 == 1)
            out += RecordField(l, 0) + ":" + RecordField(l, 7) + " ";
        // Steps over the two bytes of CR LF. This depends on the last line being ended as well, as
        // listText does.
        from = end + 2;
    }
    return out;
}

} // namespace

// The Explore page's marking commands on a task's URL list, and the error report.
class TestExplore : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui{nullptr, false};

private slots:
    void initTestCase()
    {
        m_ui.setQuiet(true);
        // The application keeps a pointer to a member of this object, so cleanupTestCase takes it
        // away again before the object goes.
        SetUI(&m_ui);
        // Error reports are written to this folder, and the report tests build their expected
        // paths from it.
        App().SetTempFolder(mv::test::home().path() + "temp/");
    }
    void cleanupTestCase() { SetUI(nullptr); }

    // Each row starts from a new copy of the sample list. The counters column holds pages saved,
    // page errors, resources saved, resource errors and total bytes, which begin as 2, 1, 2, 1,
    // 150.
    void markingCommands_data()
    {
        QTest::addColumn<MarkCommand>("command");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("changed");
        QTest::addColumn<QString>("after"); // state:mark of each item, in list order
        QTest::addColumn<QList<qint64>>("counters");
        QTest::addColumn<bool>("taskSaved");
        using L = QList<int>;
        using C = QList<qint64>;
        // Logo goes back from saved to waiting, which takes one resource and its 50 bytes off the
        // counters (2 to 1, 150 to 100). The wait entry was never fetched, so it only gains the
        // mark.
        QTest::newRow("download selected") << MarkCommand::DownloadSelected << L{1, 3} << 2
                                           << "10:1 0:1 3:1 0:1 0:1 3:1 " << C{2, 1, 1, 1, 100} << true;
        // The count is 6 although pending was already waiting with a download mark: it counts the
        // items the command applies to, not those that end up different.
        QTest::newRow("download all") << MarkCommand::DownloadAll << L{} << 6 << "0:1 0:1 0:1 0:1 0:1 0:1 "
                                      << C{0, 0, 0, 0, 0} << true;
        // Missing and broken leave both the saved and the error counters. The bytes stay at 150
        // because failed entries have size 0.
        QTest::newRow("download all errors")
            << MarkCommand::DownloadAllErrors << L{} << 2 << "10:1 5:1 0:1 0:0 0:1 0:1 " << C{1, 0, 1, 0, 150} << true;
        QTest::newRow("download all unmarked") << MarkCommand::DownloadAllUnmarked << L{} << 1
                                               << "10:1 5:1 3:1 0:1 0:1 3:1 " << C{2, 1, 2, 1, 150} << true;
        // Missing is selected but had failed, so it is passed over and the count is 2 of 3. Index
        // and logo return to waiting with mark 3, and their 150 bytes go.
        QTest::newRow("update selected: fetched only") << MarkCommand::UpdateSelected << L{0, 1, 2} << 2
                                                       << "0:3 0:3 3:1 0:0 0:1 3:1 " << C{1, 1, 1, 1, 0} << false;
        // Gives the same list and counters as the selected form above, but here the task file is
        // expected to be saved too.
        QTest::newRow("update all") << MarkCommand::UpdateAll << L{} << 2 << "0:3 0:3 3:1 0:0 0:1 3:1 "
                                    << C{1, 1, 1, 1, 0} << true;
        // Logo is selected but is an image, so it keeps its state and its 50 bytes. Index is reset
        // and loses its 100 bytes, while wait only changes its mark.
        QTest::newRow("map selected: pages only")
            << MarkCommand::MapSelected << L{0, 1, 3} << 2 << "0:2 5:1 3:1 0:2 0:1 3:1 " << C{1, 1, 2, 1, 50} << false;
        // Unlike the update commands, mapping also takes the failed page: missing goes back to
        // waiting, so pages saved and page errors both drop to 0.
        QTest::newRow("map all: images stay")
            << MarkCommand::MapAll << L{} << 3 << "0:2 5:1 0:2 0:2 0:1 3:1 " << C{0, 0, 2, 1, 50} << true;
        // Logo is already fetched and keeps its mark. Wait had no mark to lose but is still
        // counted, which makes 2.
        QTest::newRow("unmark selected: waiting only") << MarkCommand::UnmarkSelected << L{3, 4, 1} << 2
                                                       << "10:1 5:1 3:1 0:0 0:0 3:1 " << C{2, 1, 2, 1, 150} << true;
        QTest::newRow("unmark all: fetched keep their mark")
            << MarkCommand::UnmarkAll << L{} << 2 << "10:1 5:1 3:1 0:0 0:0 3:1 " << C{2, 1, 2, 1, 150} << true;
    }
    void markingCommands()
    {
        QFETCH(MarkCommand, command);
        QFETCH(QList<int>, selected);
        QFETCH(int, changed);
        QFETCH(QString, after);
        QFETCH(QList<qint64>, counters);
        QFETCH(bool, taskSaved);
        auto task = writeSampleTask("marks", sampleList());
        // Loading the task does not by itself promise list items, and the selection below needs
        // them to take pointers by index.
        mv::explore::ensureItems(task.get());
        QCOMPARE(task->UrlList.ItemCount(), size_t(6));
        std::vector<TMVQItem *> items;
        for (int k : selected)
            items.push_back(task->UrlList.ItemAt(size_t(k)));

        QCOMPARE(mv::explore::Mark(task.get(), command, items), changed);
        const Counters expected{counters[0], counters[1], counters[2], counters[3], counters[4]};
        QVERIFY(countersOf(*task) == expected);
        // The marks and states are in the list file for the next run.
        QCOMPARE(QString::fromStdString(statesAndMarks(task->DwnFile())), after);
        // The task file has the new counters only when the command saves the task.
        TMVTask file;
        file.FileName = task->FileName;
        file.Load();
        const Counters stored = countersOf(file);
        const Counters before{2, 1, 2, 1, 150};
        // For the two rows with false, update selected and map selected, the file must still hold
        // the starting counters even though the task in memory has moved on.
        QVERIFY(stored == (taskSaved ? expected : before));
        // A download mark blanks only the shown result: the stored one stays.
        QCOMPARE(RecordField(task->UrlList.Line(3), 1), std::string("OK"));
    }

    // A toggle is refused for an item that is already fetched and for one carrying a mark other
    // than download. The image index tells these cases apart: 0 waiting unmarked, 1 waiting
    // marked, 4 error, 5 saved.
    void markImageToggles()
    {
        auto task = writeSampleTask("toggle", sampleList());
        mv::explore::ensureItems(task.get());
        TMVQItem *wait = task->UrlList.ItemAt(3);    // waiting, unmarked
        TMVQItem *pending = task->UrlList.ItemAt(4); // waiting, marked for download
        TMVQItem *saved = task->UrlList.ItemAt(1);
        QCOMPARE(mv::explore::MarkImageIndex(wait), 0);
        QVERIFY(mv::explore::ToggleMark(wait));
        QCOMPARE(int(wait->Mark()), int(mv::mark::Download));
        QCOMPARE(mv::explore::MarkImageIndex(wait), 1);
        QVERIFY(mv::explore::ToggleMark(wait));
        QCOMPARE(int(wait->Mark()), int(mv::mark::None));
        // Pending starts with the download mark, so a single toggle clears it. That is the 0:0 at
        // its place in the final string.
        QVERIFY(mv::explore::ToggleMark(pending));
        QVERIFY(!mv::explore::ToggleMark(saved));
        QCOMPARE(int(saved->Mark()), int(mv::mark::Download));
        QCOMPARE(mv::explore::MarkImageIndex(saved), 5);
        QCOMPARE(mv::explore::MarkImageIndex(task->UrlList.ItemAt(2)), 4);
        // A mark for update is not the download mark: the click leaves it.
        mv::explore::Mark(task.get(), MarkCommand::UpdateSelected, {saved});
        QVERIFY(!mv::explore::ToggleMark(saved));
        QCOMPARE(QString::fromStdString(statesAndMarks(task->DwnFile())), QStringLiteral("10:1 0:3 3:1 0:0 0:0 3:1 "));
    }

    void errorReportRowsAndColours()
    {
        std::vector<Entry> entries = sampleList();
        // Makes three errors, enough to see the row colour alternate and return, and gives one of
        // them an empty referrer.
        entries.push_back({"http://s.test/gone.gif", 3, "Connection refused", "Images", "", 1, 0});
        auto task = writeSampleTask("report", entries);
        const mv::Result<std::string> path = ErrorReport(task.get());
        QVERIFY2(path.ok(), path.error().c_str());
        QCOMPARE(path.value(), mv::test::home().path() + "temp/report_errors.htm");
        const std::string page = mv::readWholeFile(path.value()).value();
        // Builds one expected table row. The values go in unescaped, which fits only because these
        // samples contain no HTML special characters.
        auto rowLines =
            [&](const char *colour, const std::string &url, const std::string &error, const std::string &referrer) {
                const std::string cell = "<td bgcolor=\"" + std::string(colour) + "\"><font face=\"Arial\" size=\"2\">";
                return "<tr>\r\n" + cell + "<a href=\"" + url + "\">" + url + "</a></font></td>\r\n" + cell + error
                       + "</font></td>\r\n" + cell + "<a href=\"" + referrer + "\">" + referrer
                       + "</a></font></td>\r\n</tr>\r\n";
            };
        // The page is compared byte for byte, so any change of markup, spacing or line ends in the
        // report has to be repeated here. Rows follow list order, with the waiting and saved
        // entries left out.
        const std::string expected =
            "<font face=\"Arial\" size=\"5\"><strong>Movrel Error Report</strong></font><br>\r\n"
            "<font face=\"Arial\" size=\"2\"><strong>Task: report -  Sample</strong></font><br>\r\n"
            "<table cellpadding=\"4\" cellspacing=\"4\">\r\n<tr>\r\n"
            "<td bgcolor=\"#004080\"><font face=\"Arial\" color=\"#FFFFFF\"><strong>URL</strong></font></td>\r\n"
            "<td bgcolor=\"#004080\"><font face=\"Arial\" color=\"#FFFFFF\"><strong>Error</strong></font></td>\r\n"
            "<td bgcolor=\"#004080\"><font face=\"Arial\" color=\"#FFFFFF\"><strong>Referrer</strong></font></td>\r\n"
            "</tr>\r\n"
            + rowLines("#F5F5F5", "http://s.test/missing.htm", "404 Not Found", "http://s.test/index.htm")
            + rowLines("#E9E9E9", "http://s.test/broken.gif", "Incomplete (30 bytes)", "http://s.test/index.htm")
            + rowLines("#F5F5F5", "http://s.test/gone.gif", "Connection refused", "") + "</table>\r\n";
        QCOMPARE(page, expected);

        // Run again on a list without errors: the report is replaced, with the header row only.
        QVERIFY(mv::writeFileAtomic(task->DwnFile(), listText({sampleList()[0]})).ok());
        QVERIFY(ErrorReport(task.get()).ok());
        const std::string again = mv::readWholeFile(path.value()).value();
        QVERIFY(again.find("missing.htm") == std::string::npos);
        QVERIFY(mv::endsWith(again, "</tr>\r\n</table>\r\n"));
    }

    void errorReportEscapesWhatServersSent()
    {
        // URL, error text and referrer each carry markup, since all three are put into the page.
        // The task name and title get theirs further down.
        const std::vector<Entry> entries = {
            {"http://s.test/\"><script>alert(1)</script>",
             3,
             "<b onmouseover=x>Bad & worse</b>",
             "HTML",
             "javascript:alert(document.cookie)",
             1,
             0},
        };
        auto task = writeSampleTask("hostile", entries);
        (void)task->DwnFile(); // the list file stays where it is; the shown name changes
        task->Name = "a<i>b";
        task->StartPageTitle = "</font><script>t()</script>";
        const std::string page = mv::readWholeFile(ErrorReport(task.get()).value()).value();
        // None of the raw tags may survive. The checks after these look for the escaped forms, so
        // a report that just dropped the text would fail as well.
        QVERIFY(page.find("<script>") == std::string::npos);
        QVERIFY(page.find("<b ") == std::string::npos);
        QVERIFY(page.find("<i>") == std::string::npos);
        QVERIFY(page.find("href=\"javascript") == std::string::npos);
        QVERIFY(page.find("<a href=\"http://s.test/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">")
                != std::string::npos);
        QVERIFY(page.find("&lt;b onmouseover=x&gt;Bad &amp; worse&lt;/b&gt;") != std::string::npos);
        // The referrer is still shown as text, but its link target is empty because the address is
        // a javascript one.
        QVERIFY(page.find("<a href=\"\">javascript:alert(document.cookie)</a>") != std::string::npos);
        QVERIFY(page.find("Task: a&lt;i&gt;b -  &lt;/font&gt;&lt;script&gt;t()&lt;/script&gt;") != std::string::npos);

        // A name edited by hand into a path still writes into the temp folder.
        task->Name = "../../escape";
        const std::string path = ErrorReport(task.get()).value();
        // Only the folder is compared, so the test leaves open which file name the report makes
        // out of such a task name.
        QCOMPARE(mv::extractFilePath(path), mv::test::home().path() + "temp/");
    }

    void errorReportOfARunningListIsCurrent()
    {
        auto task = writeSampleTask("running", {sampleList()[0]});
        // Opens the list in memory, which gives the task a state that can run ahead of its file.
        OpenUrlList(task.get());
        // A URL failed since the list file was written.
        auto *item = new TMVQItem;
        item->URL() = "http://s.test/late.htm";
        item->SetFileType("HTML");
        item->Referrer() = "http://s.test/index.htm";
        item->DownloadResult() = "500 Internal Server Error";
        // The failed state is what puts the item into the report. It is set before AddItem, so the
        // item joins the list complete.
        item->AssignState(QItemState::Error);
        AddItem(task.get(), item);
        // Dirty confirms that the new item is not yet in the list file. Without this the report
        // could find it there and the test would prove nothing.
        QVERIFY(task->Dirty);
        const std::string page = mv::readWholeFile(ErrorReport(task.get()).value()).value();
        QVERIFY(page.find("late.htm") != std::string::npos);
        QVERIFY(page.find("500 Internal Server Error") != std::string::npos);
    }

    void errorReportNeedsAListFile()
    {
        // This task is never saved and has no list file, which must give an error naming the file
        // and leave no report behind.
        TMVTask task;
        task.Name = "never";
        task.FileName = App().TasksFolder + "General/never.mvt";
        const mv::Result<std::string> report = ErrorReport(&task);
        QVERIFY(!report.ok());
        QVERIFY(report.error().find("never.dwn") != std::string::npos);
        QVERIFY(!mv::fileExists(mv::errorReportPath(task)));
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it.
MOVREL_TEST_MAIN(TestExplore)
#include "tst_explore.moc"
