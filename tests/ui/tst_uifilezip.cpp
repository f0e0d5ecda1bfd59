// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The file-zip wizard and the extract dialog, driven as a person does: the file name check, the
// file list, the new-archive button on an existing file, Finish making the archive, Zip > Add
// and Zip > Unzip with their remembered options and the replace question.
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>

#include "archive/MVRecentZips.h"
#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"
#include "tests/ui/UiTest.h"
#include "ui/MVFormExtract.h"
#include "ui/MVMain.h"
#include "ui/MVZip.h"
#include "ui/MVwizFileZip.h"

using namespace mv::test::zip;

namespace
{

// Puts a whole path into a file dialog's name field and accepts it.
void choose(QDialog *d, const std::string &path)
{
    // A failed QVERIFY returns from this helper alone; the test that called it goes on and fails
    // at its next check. The cast gives null for a dialog that is not a QFileDialog.
    auto *fd = qobject_cast<QFileDialog *>(d);
    QVERIFY(fd);
    // This is the object name inside Qt's own widget file dialog. A native platform dialog has no
    // such child, so the lookup would give null there.
    auto *name = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(q(path));
    // Called through QDialog, where accept is public. The call is virtual, so QFileDialog's own
    // accept runs and reads the name field, including its question about an existing file.
    d->accept();
}

// Joins the name and folder columns of each top-level row with "|", so that one list comparison
// checks both. A file reads "a.txt|/dir/files/", a folder row has an empty name and reads
// "|/dir/files/deep/".
QStringList rowsOf(QTreeWidget *list)
{
    QStringList rows;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        rows << list->topLevelItem(r)->text(0) + QLatin1Char('|') + list->topLevelItem(r)->text(1);
    return rows;
}

} // namespace

// Each test works in a renewed home with its own modal answerer. Dialogs are opened by calls that
// block until they close, so a handler or answer has to be queued before the call that opens the
// dialog, and the results are checked after it returns.
class TestFileZipWizard : public QObject
{
    Q_OBJECT

    std::unique_ptr<mv::test::ModalAnswerer> m_modal;
    // Ends with "/", so that file names are appended directly. It lies inside the test home and is
    // rebuilt by init.
    std::string m_dir;

    // QVERIFY holds a plain "return;", which does not compile in a function with a result. The
    // lambda gives it a void function to leave, so after a failed activation the window is still
    // returned and the failure recorded.
    std::unique_ptr<TFormMovrel> window()
    {
        auto w = std::make_unique<TFormMovrel>();
        w->show();
        QApplication::setActiveWindow(w.get());
        [&] { QVERIFY(QTest::qWaitForWindowActive(w.get())); }();
        return w;
    }

private slots:
    void init()
    {
        // The home comes first because the Temp folder and m_dir below are both built from its
        // path.
        mv::test::home().renew();
        ResetApp();
        App().SetTempFolder(mv::test::home().path() + "Movrel-temp/");
        m_dir = mv::test::home().path() + "work/";
        QDir().mkpath(q(m_dir));
        m_modal = std::make_unique<mv::test::ModalAnswerer>();
    }
    // Drops the answerer with its recorded texts, so the next test starts from an empty list;
    // checks such as texts.isEmpty() depend on that.
    void cleanup() { m_modal.reset(); }

    void fileNameIsChecked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // what the edit holds afterwards
        QTest::addColumn<bool>("accepted");
        const QString dir = QString::fromStdString(mv::test::home().path() + "work/");
        QTest::newRow("name without extension") << dir + u"backup"_qs << dir + u"backup.zip"_qs << true;
        QTest::newRow("name with extension") << dir + u"site.zip"_qs << dir + u"site.zip"_qs << true;
        // The folder and the extension are there but the name before ".zip" is empty, so the path
        // is refused and left as typed. In the next row the extension is added although the
        // missing folder still gets the name refused.
        QTest::newRow("bare extension") << dir + u".zip"_qs << dir + u".zip"_qs << false;
        QTest::newRow("no folder") << u"plain"_qs << u"plain.zip"_qs << false;
        QTest::newRow("folder only") << dir << dir << false;
    }
    void fileNameIsChecked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, accepted);
        auto w = window();
        // The wizard works on the Zip object of the window's own Zip page, so the window has to
        // outlive it. It is declared after w and thus destroyed first.
        TwizFileZip wizard(w->Zip()->Page().Zip, w.get());
        wizard.show();
        QVERIFY(!wizard.btnBack->isEnabled());
        wizard.edFilename->setText(typed);
        wizard.btnNextClick();
        QCOMPARE(wizard.edFilename->text(), shown);
        QCOMPARE(wizard.pages->currentIndex(), accepted ? 1 : 0);
        // One flag drives three checks: an accepted name leads to page 1 with no message, a
        // refused one stays on page 0 with a message.
        QCOMPARE(m_modal->texts.isEmpty(), accepted);
        // The first text is read only after a refusal, since front() needs a list that is not
        // empty.
        if (!accepted)
            QCOMPARE(m_modal->texts.front(), QString::fromUtf8(TFileZipWizardModel::InvalidFilenameText));
    }

    void fileListHoldsEachFileOnce()
    {
        writeFile(m_dir + "files/a.txt", "a");
        writeFile(m_dir + "files/deep/b.gif", "b");
        auto w = window();
        TwizFileZip wizard(w->Zip()->Page().Zip, w.get());
        // a.txt is offered three times in all: dropped here and then chosen twice through the Add
        // dialog. The list must still hold one row.
        wizard.SetDroppedFiles({m_dir + "files/a.txt"});
        QCOMPARE(wizard.windowTitle(), u"File Zip Wizard - 1 file dropped."_qs);
        wizard.show();
        for (int k = 0; k < 2; ++k) {
            m_modal->onDialog([&](QDialog *d) {
                QCOMPARE(d->windowTitle(), u"Add Files"_qs);
                choose(d, m_dir + "files/a.txt");
            });
            wizard.btnAddClick();
        }
        QCOMPARE(rowsOf(wizard.lvFiles), QStringList{u"a.txt|"_qs + q(m_dir) + u"files/"_qs});
        // isHidden reads the box's own flag. isVisible would also be false merely because the
        // wizard page around it is not the current one.
        QVERIFY(wizard.cbRecurse->isHidden());
        // A folder is a row of its own, and makes "Recurse Folders" show, checked.
        wizard.SetDroppedFiles({m_dir + "files/deep"});
        // A second drop adds to the list instead of replacing it: one file row and one folder row
        // make 2.
        QCOMPARE(wizard.lvFiles->topLevelItemCount(), 2);
        QVERIFY(!wizard.cbRecurse->isHidden());
        QVERIFY(wizard.cbRecurse->isChecked());
        QVERIFY(rowsOf(wizard.lvFiles).contains(u"|"_qs + q(m_dir) + u"files/deep/"_qs));
        // Remove takes the selected rows away.
        wizard.lvFiles->topLevelItem(0)->setSelected(true);
        // One of two rows was selected, so one is left. Which of them stood first does not matter
        // to the count.
        wizard.btnRemoveClick();
        QCOMPARE(wizard.lvFiles->topLevelItemCount(), 1);
    }

    void newZipDeletesAnExistingFileAtOnce()
    {
        const std::string existing = m_dir + "old.zip";
        writeRawArchive(existing, {{"x.txt", "x"}});
        auto w = window();
        {
            // The inner block ends the wizard's life before the last check, so that check covers
            // the destructor as well as reject().
            TwizFileZip wizard(w->Zip()->Page().Zip, w.get());
            wizard.show();
            m_modal->onDialog([&](QDialog *d) {
                QCOMPARE(d->windowTitle(), u"New Zip File"_qs);
                // The dialog's own "replace it?" question opens inside its accept, where the
                // answerer's timer does not run again: a timer of its own says Yes.
                bool asked = false;
                QTimer yes;
                yes.setInterval(20);
                QObject::connect(&yes, &QTimer::timeout, [&] {
                    // While the file dialog itself is still the active modal widget the cast gives
                    // null, and the timer tries again 20 ms later.
                    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                        asked = true;
                        box->button(QMessageBox::Yes)->click();
                    }
                });
                // Started before choose(), because accept does not return until the question is
                // answered.
                yes.start();
                choose(d, existing);
                // Makes sure the question really came up, so the deletion below follows a
                // confirmed choice of an existing file.
                QVERIFY(asked);
            });
            wizard.btnNewZipClick();
            QVERIFY(!mv::fileExists(existing));
            QCOMPARE(wizard.edFilename->text(), q(existing));
            QVERIFY(wizard.rbAction[0]->isChecked());
            // With the file gone only action 0 is left. On an archive that exists, as in the Zip >
            // Add test, actions 1 and 2 are enabled too.
            QVERIFY(!wizard.rbAction[1]->isEnabled());
            QVERIFY(!wizard.rbAction[2]->isEnabled());
            wizard.reject();
        }
        QVERIFY(!mv::fileExists(existing)); // cancelling brings nothing back
    }

    void finishMakesTheArchiveAndRemembersTheChoices()
    {
        writeFile(m_dir + "files/a.txt", QByteArray(2000, 'a'));
        writeFile(m_dir + "files/deep/b.gif", noise(500, 3));
        auto w = window();
        // The handler walks through the whole wizard while the menu action below is blocked in it:
        // Next accepts the name, Next leaves the file list, and the third click is Finish.
        m_modal->onDialog([&](QDialog *d) {
            auto *wizard = qobject_cast<TwizFileZip *>(d);
            QVERIFY(wizard);
            // Typed without an extension; the first Next turns it into "made.zip", the path
            // expected below.
            wizard->edFilename->setText(q(m_dir + "made"));
            wizard->btnNextClick();
            wizard->SetDroppedFiles({m_dir + "files/a.txt", m_dir + "files/deep"});
            // Without paths the entries are stored by bare name, so files/deep/b.gif is expected
            // as "b.gif".
            wizard->cbUsePaths->setChecked(false);
            wizard->btnNextClick();
            QCOMPARE(wizard->btnNext->text(), u"&Finish"_qs);
            wizard->tbCompression->setValue(9);
            wizard->btnNextClick();
        });
        w->findChild<QAction *>(QStringLiteral("miNewFileZip"))->trigger();
        const std::string made = m_dir + "made.zip";
        QVERIFY(unzipTestPasses(made));
        QStringList names = zipinfoNames(made);
        // Sorted on both occasions, so the test does not depend on the order of entries in the
        // archive.
        names.sort();
        QCOMPARE(names, (QStringList{u"a.txt"_qs, u"b.gif"_qs}));
        // The defaults given to these reads differ from the expected values (0 against 9, true
        // against false, 5 against 0), so a setting that was never written fails the check.
        QCOMPARE(ReadSetting(SettingsKey, "Compression", 0), 9);
        QCOMPARE(ReadSetting(SettingsKey, "Use Paths", true), false);
        QCOMPARE(ReadSetting(SettingsKey, "Action", 5), 0);
        QCOMPARE(mv::recentZipFiles().Items().front(), made);
        QCOMPARE(w->Zip()->SelectedArchive(), made);

        // Zip > Add on the selected archive: preset with it, every action offered.
        writeFile(m_dir + "files/c.htm", "<html></html>");
        m_modal->onDialog([&](QDialog *d) {
            auto *wizard = qobject_cast<TwizFileZip *>(d);
            QVERIFY(wizard);
            QCOMPARE(wizard->edFilename->text(), q(made));
            QVERIFY(wizard->rbAction[1]->isEnabled() && wizard->rbAction[2]->isEnabled());
            QCOMPARE(wizard->tbCompression->value(), 9); // as stored at the last Finish
            wizard->SetDroppedFiles({m_dir + "files/c.htm"});
            // Three clicks again: name, files, Finish. "Use Paths" is left as remembered,
            // unchecked, which is why c.htm is expected without its folder.
            wizard->btnNextClick();
            wizard->btnNextClick();
            wizard->btnNextClick();
        });
        w->Zip()->miZipAddClick();
        names = zipinfoNames(made);
        names.sort();
        // The two earlier entries must still be there: adding extends the archive and does not
        // write it anew.
        QCOMPARE(names, (QStringList{u"a.txt"_qs, u"b.gif"_qs, u"c.htm"_qs}));
    }

    void unzipRemembersItsOptionsAndAsksBeforeReplacing()
    {
        const std::string archive = m_dir + "site.zip";
        writeRawArchive(archive, {{"a/b/c.htm", "<html>c</html>"}, {"top.txt", "top"}});
        auto w = window();
        QVERIFY(w->Zip()->OpenArchive(archive));
        const std::string out = m_dir + "out";
        m_modal->onDialog([&](QDialog *d) {
            auto *dialog = qobject_cast<TFormExtract *>(d);
            QVERIFY(dialog);
            QVERIFY(dialog->rbAllFiles->isChecked()); // the archive itself is selected
            QVERIFY(!dialog->btnUnzip->isEnabled());  // no folder yet
            // The folder does not exist yet. Entering its name is enough to enable Unzip, and the
            // extraction has to create it.
            dialog->edExtractTo->setText(q(out));
            QVERIFY(dialog->btnUnzip->isEnabled());
            // With paths kept, the entry a/b/c.htm lands in out/a/b/c.htm rather than directly in
            // out.
            dialog->cbUsePaths->setChecked(true);
            dialog->btnUnzipClick();
        });
        w->Zip()->miZipUnzipClick();
        QCOMPARE(readFile(out + "/a/b/c.htm"), QByteArray("<html>c</html>"));
        QCOMPARE(readFile(out + "/top.txt"), QByteArray("top"));
        // The options come back; the folder only with "Last Unzip Folder".
        QCOMPARE(ReadSetting(SettingsKey, "Extract Use Paths", false), true);
        // Getting the default "none" back shows that no folder was stored, as "Last Unzip Folder"
        // is not switched on until the second round.
        QCOMPARE(ReadSetting(SettingsKey, "Unzip Folder", std::string("none")), std::string("none"));

        // Again, without overwriting: each existing file raises the question.
        writeFile(out + "/top.txt", "mine");
        WriteSetting(SettingsKey, "Last Unzip Folder", true);
        // Answers are used in the order the questions come, which is the order of the archive's
        // entries: a/b/c.htm first, then top.txt.
        m_modal->answer(QMessageBox::No);  // c.htm is not replaced
        m_modal->answer(QMessageBox::Yes); // top.txt is
        m_modal->onDialog([&](QDialog *d) {
            auto *dialog = qobject_cast<TFormExtract *>(d);
            QVERIFY(dialog);
            QVERIFY(dialog->cbUsePaths->isChecked());
            QVERIFY(!dialog->cbOverwrite->isChecked());
            dialog->edExtractTo->setText(q(out));
            dialog->btnUnzipClick();
        });
        // Both files now differ from the archive, so each answer leaves a visible trace: "kept"
        // survives the No, "mine" becomes "top" after the Yes.
        writeFile(out + "/a/b/c.htm", "kept");
        w->Zip()->miZipUnzipClick();
        // Two existing files, two questions; one more or one less would mean that a file was
        // replaced unasked or asked about twice.
        QCOMPARE(m_modal->texts.size(), 2);
        QVERIFY2(m_modal->texts.front().startsWith(u"Replace File : "_qs), qPrintable(m_modal->texts.front()));
        QCOMPARE(readFile(out + "/a/b/c.htm"), QByteArray("kept"));
        QCOMPARE(readFile(out + "/top.txt"), QByteArray("top"));
        QCOMPARE(ReadSetting(SettingsKey, "Unzip Folder", std::string()), out);
    }
};

// The .moc file is included after the class because a Q_OBJECT class declared in a .cpp file needs
// its generated code compiled in that same file.
MOVREL_TEST_MAIN(TestFileZipWizard)
#include "tst_uifilezip.moc"
