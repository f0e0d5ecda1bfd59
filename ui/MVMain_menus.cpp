// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The main window's menus, its tray icon and the downloads list.
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "ui/MVAbout.h"
#include "ui/MVDesktopModel.h"
#include "ui/MVMain.h"
#include "ui/MVdlgSelectSkin.h"
#include "ui/MVZip.h"

namespace
{

// Builds the menu bar, the tray icon with its menu, and the submenu of downloaded archives, and
// handles the simpler clicks in them. buildMenus fixes the order of the bar and needs m_formZip,
// which fills the Zip menu and part of the File menu. The object names set here matter beyond this
// code, because buildEditorCommands finds the File, View and Options menus by them. The menus are
// filled once, except the downloads submenu, which is read from the folder again whenever View
// opens.
QAction *item(QMenu *menu, const char *name, const char *caption, const QKeySequence &keys = {})
{
    QAction *a = menu->addAction(QLatin1String(caption));
    a->setObjectName(QLatin1String(name));
    if (!keys.isEmpty())
        a->setShortcut(keys);
    return a;
}

// The focused line edit, for the Edit menu's Undo, Cut, Copy and Paste: an editable combo box
// (the address box) holds the focus for its edit.
QLineEdit *focusedEdit()
{
    // A combo box that is not editable has no line edit, so the result is null for it as for any
    // other widget, and the Edit commands then do nothing.
    QWidget *focus = QApplication::focusWidget();
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->lineEdit();
    return qobject_cast<QLineEdit *>(focus);
}

} // namespace

// Each menu is appended to the bar, so the order of calls is the order on screen: File, Edit,
// View, Zip, Task, Help. buildTaskMenu does more than its name says: it also creates the task list
// and starts the schedule thread. popRightDrop stays empty here, since rebuildRightDrop fills it
// just before it is shown.
void TFormMovrel::buildMenus()
{
    buildFileMenu();
    buildEditMenu();
    buildViewMenu();
    QMenu *zip = menuBar()->addMenu(QStringLiteral("&Zip"));
    zip->setObjectName(QStringLiteral("miZip"));
    m_formZip->BuildZipMenu(zip, false);
    buildTaskMenu();
    buildHelpMenu();
    popRightDrop = new QMenu(this);
    popRightDrop->setObjectName(QStringLiteral("popRightDrop"));
}

void TFormMovrel::buildFileMenu()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("miFile"));
    // The archive items go in before Exit, which keeps Exit at the bottom.
    m_formZip->BuildFileItems(file);
    QAction *exit = item(file, "miExit", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

// The keys in the first four captions are plain text and not shortcuts: a line edit handles
// Ctrl+Z, Ctrl+X, Ctrl+C and Ctrl+V itself, and a real shortcut would compete with it for them.
// The focused edit is looked up at the click, so one item serves every edit field in the window.
void TFormMovrel::buildEditMenu()
{
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("miEdit"));
    connect(item(edit, "miUndo", "&Undo        Ctrl+Z"), &QAction::triggered, this, [] {
        if (QLineEdit *e = focusedEdit())
            e->undo();
    });
    connect(item(edit, "miCut", "Cu&t            Ctrl+X"), &QAction::triggered, this, [] {
        if (QLineEdit *e = focusedEdit())
            e->cut();
    });
    connect(item(edit, "miCopy", "&Copy         Ctrl+C"), &QAction::triggered, this, [] {
        if (QLineEdit *e = focusedEdit())
            e->copy();
    });
    // Paste puts the clipboard into the focused edit, as Ctrl+V does there.
    connect(item(edit, "miPaste", "&Paste        Ctrl+V"), &QAction::triggered, this, [] {
        if (QLineEdit *e = focusedEdit())
            e->paste();
    });
    QAction *pasteURL = item(edit, "miPasteURL", "Paste URL and Movrel...", QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(pasteURL, &QAction::triggered, this, &TFormMovrel::miPasteURLClick);
}

void TFormMovrel::buildViewMenu()
{
    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("miView"));
    QMenu *pane = view->addMenu(QStringLiteral("&Zip Pane"));
    // An action group is exclusive by default, so checking one direction clears the other.
    m_splitGroup = new QActionGroup(this);
    QAction *horizontal = item(pane, "miSplitHorizontally", "Split &Horizontally");
    m_miSplitVertically = item(pane, "miSplitVertically", "Split &Vertically");
    for (QAction *a : {horizontal, m_miSplitVertically}) {
        a->setCheckable(true);
        m_splitGroup->addAction(a);
    }
    // setChecked does not emit triggered, so this only marks the item and leaves the splitter as
    // it is.
    m_miSplitVertically->setChecked(true);
    // Vertically: the left pane beside the pages; horizontally: above them.
    connect(horizontal, &QAction::triggered, this, [this] { Splitter1->setOrientation(Qt::Vertical); });
    connect(m_miSplitVertically, &QAction::triggered, this, [this] { Splitter1->setOrientation(Qt::Horizontal); });
    QMenu *downloads = view->addMenu(QStringLiteral("&Downloads Folder"));
    downloads->setObjectName(QStringLiteral("miDownloadsFolder"));
    // Bound to View and not to the submenu, so the list is already complete when the pointer
    // reaches the submenu.
    connect(view, &QMenu::aboutToShow, this, [this, downloads] { rebuildDownloadsMenu(downloads); });
    // buildEditorCommands looks for the same name and also creates the submenu if it is missing,
    // so the two can run in either order and still share one submenu.
    QMenu *options = view->findChild<QMenu *>(QStringLiteral("miOptions"));
    if (!options) {
        options = view->addMenu(QStringLiteral("&Options"));
        options->setObjectName(QStringLiteral("miOptions"));
    }
    QAction *skin = item(options, "miSelectSkin", "&Select Skin...", QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(skin, &QAction::triggered, this, &TFormMovrel::miSelectSkinClick);
}

void TFormMovrel::miSelectSkinClick()
{
    // The skin before the dialog comes back on Cancel, however many were tried in it.
    const std::string remembered = App().Skin;
    TdlgSelectSkin dialog(this);
    dialog.OnSkinChanged = [this] { ApplySkin(); };
    // OnSkinChanged has already applied the last choice, so OK leaves nothing more to do.
    if (dialog.exec() == QDialog::Accepted)
        return;
    // ApplySkin takes no argument, so the remembered name has to be back in the settings before it
    // is called.
    App().SetSkin(remembered);
    ApplySkin();
}

void TFormMovrel::rebuildDownloadsMenu(QMenu *menu)
{
    // clear also deletes the actions the menu owns, together with their connections, so repeated
    // openings do not pile up entries.
    menu->clear();
    // The first 25 archives of the Downloads folder by name; the rest are in the folder itself.
    const QString folder = QString::fromStdString(App().GetDownloadsFolder());
    const QStringList archives =
        QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : archives.mid(0, 25)) {
        // The name is joined on without a separator, so the folder must come with one at its end.
        // Each action keeps its own copy of the path, which outlives this loop.
        const std::string path = App().GetDownloadsFolder() + name.toStdString();
        connect(menu->addAction(name), &QAction::triggered, this, [this, path] { OpenArchive(path); });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("More...")), &QAction::triggered, this, &TFormMovrel::btnDownloadsClick);
}

void TFormMovrel::btnDownloadsClick()
{
    UI().OpenDocument(App().GetDownloadsFolder());
}

void TFormMovrel::buildHelpMenu()
{
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("miHelp"));
    connect(item(help, "miContents", "&Contents...", QKeySequence(Qt::Key_F1)),
            &QAction::triggered,
            this,
            &TFormMovrel::miContentsClick);
    const std::pair<const char *, const char *> pages[] = {{"Online Help...", "help/"},
                                                           {"&Movrel News...", "news/"},
                                                           {"Movrel &Tour...", "tour/"},
                                                           {"Halvermont Home &Page...", ""}};
    QAction *notes = item(help, "miReleaseNotes", "Release &Notes");
    // Hidden but fully connected, so making it visible is all it takes to offer it.
    notes->setVisible(false);
    connect(notes, &QAction::triggered, this, &TFormMovrel::miReleaseNotesClick);
    for (const auto &[caption, page] : pages) {
        // The address is worked out once, when the menu is built, and copied into the handler
        // because the loop variable is gone by the time of the click.
        const std::string url = mv::makerPage(page);
        connect(help->addAction(QLatin1String(caption)), &QAction::triggered, this, [url] { UI().OpenDocument(url); });
    }
    help->addSeparator();
    connect(item(help, "miAbout", "&About..."), &QAction::triggered, this, &TFormMovrel::miAboutClick);
}

void TFormMovrel::miContentsClick()
{
    UI().OpenDocument(mv::helpFile(QStringLiteral("index.htm")).toStdString());
}

void TFormMovrel::btnHelpClick()
{
    miContentsClick();
}

void TFormMovrel::miAboutClick()
{
    TdlgAbout about(this);
    about.exec();
}

// The menu is built before the test for a tray, so popMain and the actions kept from it exist on
// every desktop, and buildEditorCommands can insert its Options item before m_pmiRestore. TrayIcon
// is only set after that test.
void TFormMovrel::buildTray()
{
    popMain = new QMenu(this);
    popMain->setObjectName(QStringLiteral("popMain"));
    m_pmiAddToCurrentZip = item(popMain, "pmiAddToCurrentZip", "Add To Current Zip");
    m_pmiAddToCurrentZip->setCheckable(true);
    m_pmiAddToCurrentZip->setEnabled(false);
    // The item works as a second switch for the toolbar button. triggered comes from the user's
    // click and not from setChecked, so code that sets this item to match the button does not come
    // back through here.
    connect(m_pmiAddToCurrentZip, &QAction::triggered, this, [this](bool checked) {
        btnAddToSelectedZip->setChecked(checked);
        UpdateButtonState();
    });
    QAction *paste = item(popMain, "pmiPasteURL", "Paste URL and Movrel...", QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(paste, &QAction::triggered, this, &TFormMovrel::miPasteURLClick);
    m_pmiRestore = item(popMain, "pmiRestore", "&Restore");
    m_pmiRestore->setEnabled(false);
    connect(m_pmiRestore, &QAction::triggered, this, &TFormMovrel::restoreApplication);
    connect(item(popMain, "pmiExit", "&Exit"), &QAction::triggered, this, &QWidget::close);
    // Without a tray (a bare X server, some desktops) the program works the same, minus the icon.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    TrayIcon = new QSystemTrayIcon(mv::programIcon(), this);
    TrayIcon->setToolTip(QStringLiteral("Movrel"));
    TrayIcon->setContextMenu(popMain);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as the right click that opens the context menu, leave the window
        // alone. showNormal undoes minimising, raise brings the window to the front and
        // activateWindow asks for the keyboard focus; repeating them does no harm if a double
        // click reports both reasons.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            showNormal();
            raise();
            activateWindow();
        }
    });
    TrayIcon->show();
}
