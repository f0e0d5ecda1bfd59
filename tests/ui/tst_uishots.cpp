// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QAbstractScrollArea>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTreeWidget>
#include <QStackedWidget>
#include <QTabWidget>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "tests/fixtures/TestHome.h"
#include "tests/ui/UiTest.h"
#include "ui/MVDropDownComboBox.h"
#include "ui/MVOptions.h"
#include "ui/MVdlgEditFileType.h"
#include "ui/MVdlgEditProfile.h"
#include "ui/MVdlgEditTask.h"
#include "ui/MVdlgEditURLFilter.h"
#include "ui/MVRuleWidgets.h"
#include "ui/MVdlgUserNamePassword.h"

// Each dialog laid out at its opening size: every control shown lies inside the dialog, and the
// layout has the room it asks for. With MOVREL_SHOTS_DIR set, the pictures are written there.
class TestDialogLayouts : public QObject
{
    Q_OBJECT

    void check(QWidget *dialog, const QString &name)
    {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY2(dialog->width() >= dialog->minimumSizeHint().width()
                     && dialog->height() >= dialog->minimumSizeHint().height(),
                 qPrintable(name));
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            if (!w->isVisible() || w->isWindow())
                continue;
            // What a scroll area holds may go past its edge: it scrolls.
            bool scrolled = false;
            for (QWidget *p = w->parentWidget(); p && p != dialog; p = p->parentWidget())
                scrolled = scrolled || qobject_cast<QAbstractScrollArea *>(p) != nullptr;
            if (scrolled)
                continue;
            const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
            QVERIFY2(dialog->rect().contains(r),
                     qPrintable(name + QLatin1Char(' ') + w->objectName() + QLatin1Char(' ')
                                + QString::fromLatin1(w->metaObject()->className())));
        }
        // A scroll box scrolls up and down only: its rules fit its width.
        for (QScrollArea *area : dialog->findChildren<QScrollArea *>())
            if (area->isVisible() && area->widget())
                QVERIFY2(area->widget()->minimumSizeHint().width() <= area->viewport()->width(),
                         qPrintable(name + QLatin1Char(' ') + QString::number(area->widget()->minimumSizeHint().width())
                                    + QLatin1Char('>') + QString::number(area->viewport()->width())));
        const QPixmap picture = dialog->grab();
        QVERIFY(!picture.isNull());
        const QString folder = qEnvironmentVariable("MOVREL_SHOTS_DIR");
        if (!folder.isEmpty())
            QVERIFY(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

private slots:
    void initTestCase()
    {
        FirstRunSetup();
        WriteSetting(FileTypesKey, "Documents", std::string(".pdf;.doc;.txt;"));
    }

    void taskEditorPages()
    {
        TMVTask task;
        task.FileName = App().TasksFolder + "General/example.mvt";
        task.Name = "example";
        task.URL = "http://www.example.com/";
        task.Destination = App().GetDownloadsFolder() + "example.zip";
        task.Profile.Name = "Custom";
        task.Profile.FileTypes = {".htm", ".html", ".gif"};
        task.Profile.IncludeFilters = {"[AL]example"};
        task.Profile.ExcludeFilters = {"[RL].exe", "[PL]cgi-bin"};
        TdlgEditTask dialog;
        dialog.SetTask(&task, QStringLiteral("Create New Task"));
        dialog.show();
        dialog.FileTypes->tvFileTypes->topLevelItem(0)->setExpanded(true);
        const char *const names[] = {"start", "saveto", "filetypes", "links", "advanced", "filters", "schedule"};
        for (int page = 0; page < 7; ++page) {
            dialog.ListView1->setCurrentRow(page);
            QCOMPARE(dialog.PageControl1->currentIndex(), page);
            check(&dialog, QStringLiteral("dlgEditTask-") + QLatin1String(names[page]));
        }
    }

    void profileEditor()
    {
        TdlgEditProfile dialog;
        dialog.show();
        dialog.lvProfiles->setCurrentRow(dialog.lvProfiles->count() - 1);
        check(&dialog, QStringLiteral("dlgEditProfile"));
    }

    void optionsPages()
    {
        TdlgOptions dialog;
        dialog.Model().DesktopProxy = [] { return std::string(); };
        const char *const names[] = {"general", "zipfolders", "connection", "intranet"};
        for (int page = 0; page < 4; ++page) {
            dialog.PageControl1->setCurrentIndex(page);
            check(&dialog, QStringLiteral("dlgOptions-") + QLatin1String(names[page]));
        }
    }

    void smallDialogs()
    {
        TdlgEditFileType fileType;
        fileType.SetEdit(QStringLiteral("Documents"));
        check(&fileType, QStringLiteral("dlgEditFileType"));
        TdlgEditURLFilter filter("[PL]", "Inc");
        filter.SetText(QStringLiteral("[PL]news"));
        check(&filter, QStringLiteral("dlgEditURLFilter"));
        TdlgUserNamePassword account;
        check(&account, QStringLiteral("dlgUserNamePassword"));
    }
};

MOVREL_TEST_MAIN(TestDialogLayouts)
#include "tst_uishots.moc"
