// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include "platform/MVLock.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include "ui/MVDropDownComboBox.h"
#include "ui/MVGuiUserInterface.h"
#include "ui/MVRecentList.h"
#include "scheduling/MVScheduler.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMovie;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;
class QTreeView;
class QFileSystemModel;
class TFormDownloader;
class TFormDropBar;
class TFormStatus;
class TMVRunControl;
class TMVTask;
class TMVTaskList;
class TFormScheduler;
class TFormZip;
class TFormExplore;
class TFormBrowser;
class TFormBrowseHome;
class TThreadSchedule;
struct TZipNode;

namespace mv
{
class SingleInstance;
}

// The program's main window: link bar, toolbar, address row, the pages of the work area, the
// status panel, the menus and the tray icon. It turns typed, pasted, dropped and passed
// addresses into tasks and routes the command-line parameters; the work itself is done by run
// control, the task list and the engine, which it owns and shows.
class TFormMovrel : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormMovrel(QWidget *parent = nullptr);
    ~TFormMovrel() override;

    // The page names of the right-hand page control.
    enum class Page { Properties, Browse, Tasks, Sockets, Explore, Home };

    bool CreateQuickTask(const std::string &url, const std::string &profileName, bool map, bool intranet);
    // Gives a new task to the task list, which saves it and starts it when it is due.
    bool AddTask(std::unique_ptr<TMVTask> task);
    // A task file opened from outside: the task list takes it in and runs it.
    void OpenTaskFile(const std::string &path);
    // An archive opened from outside (parameter, drop, second start): selected on the Zip page.
    TZipNode *OpenArchive(const std::string &path);
    // The run command of the task list (Run buttons, menus): asks for the run mode, schedules "Now".
    void RunTask(TMVTask *task);
    void HandleDrop(const QStringList &items);
    // Auto-Movrel for a dropped, pasted or passed address; on OK the quick task is made.
    void ShowAutoMovrel(const QString &url);
    // Restores the program and hands the files to the file-zip wizard.
    void ShowFileZipWizard(const QStringList &files);
    // The DropZone, while the program is minimised; nullptr otherwise.
    TFormDropBar *DropBar() const { return m_dropBar; }
    void HandleParameter(const QString &parameter); // the first parameter of this start
    void HandleSecondStart(const QString &parameter);
    // Listens for the parameters of later starts (false: the socket could not be made).
    bool BecomeSingleInstance();

    void ShowPage(Page page);
    Page CurrentPage() const;
    void FillProfiles();
    void UpdateButtonState();
    void ApplySkin();
    void SetModeHints();

    TMVRunControl &RunControl() { return *m_run; }
    TMVTaskList &TaskList() { return *m_taskList; }
    TFormScheduler *Scheduler() const { return m_formScheduler; }
    TFormStatus *Status() const { return m_formStatus; }
    TFormDownloader *Downloader() const { return m_formDownloader; }
    TFormExplore *Explore() const { return m_formExplore; }
    TFormZip *Zip() const { return m_formZip; }
    // The integrated browser and the home form, once made (nullptr without the web view).
    TFormBrowser *Browser() const { return m_formBrowser; }
    TFormBrowseHome *Home() const { return m_formHome; }
    TFormBrowser *EnsureBrowser();
    TFormBrowseHome *EnsureHome();
    bool WebViewAvailable() const { return m_webView; }
    // What the Browse page shows for the left pane's tab and selection.
    void BrowseSelection();
    bool IntranetTabActive() const;
    QString IntranetSelection() const; // the path selected in the Personal Intranet tree
    void RefreshIntranetTree();
    // The intranet tab with the path selected (false: the path is not below the tree's root).
    bool ShowIntranetPage(const std::string &path);
    // The link bar's Browse (a second click toggles the left pane) and Movrel Home.
    void actBrowseExecute();
    void actHomeExecute();
    void miReleaseNotesClick();
    // Task > Browse: the selected task's copy (offline) or site (online) in a browser program,
    // the Browse page, or (Default: the Browse button, a double click) the default browser.
    enum class TaskBrowse { Default, InternetExplorer, NetscapeNavigator, Integrated };
    void pmiBrowseClick(TaskBrowse target, bool online);
    mv::RecentList &RecentURLs() { return m_recentURLs; }
    bool Closing() const { return m_closing; }

    QLabel *GIFImage = nullptr;
    QToolButton *btnNewZip = nullptr;
    QToolButton *btnOpen = nullptr;
    QToolButton *btnDownloads = nullptr;
    mv::DropDownComboBox *cmbProfile = nullptr;
    QToolButton *btnMovrelMode = nullptr;
    QToolButton *btnIntranetMode = nullptr;
    QToolButton *btnAddToSelectedZip = nullptr;
    QToolButton *btnHelp = nullptr;
    QComboBox *cmbURL = nullptr;
    QToolButton *btnGO = nullptr;
    QToolButton *btnMap = nullptr;
    QLabel *lblView = nullptr;
    QTabWidget *pcZips = nullptr;
    QSplitter *Splitter1 = nullptr;
    QStackedWidget *PageControl = nullptr;
    QWidget *pnlStatus = nullptr;
    QTreeView *tvShell = nullptr;
    QStackedWidget *tsBrowse = nullptr;
    QStackedWidget *tsHome = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;
    QMenu *popMain = nullptr;
    QMenu *popRightDrop = nullptr;
    QMenu *popNew = nullptr;

    void btnGOClick();
    void btnMapClick();
    void btnMovrelModeClick();
    void btnIntranetModeClick();
    void btnDownloadsClick();
    void btnHelpClick();
    void miPasteURLClick();
    void miAboutClick();
    void miContentsClick();
    void miSelectSkinClick();
    // The task editor, the profile editor and the options dialog.
    void pmiEditClick();
    void NewDownloadTask(bool intranet);
    void miProfilesEditorClick();
    void miPreferencesClick();
    TTaskEditAnswer EditTaskDialog(TMVTask &task, const std::string &caption);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildLinkBar();
    QWidget *buildToolbar();
    QWidget *buildAddressRow();
    QWidget *buildWorkArea();
    void buildMenus();
    void buildFileMenu();
    void buildEditMenu();
    void buildViewMenu();
    void buildTaskMenu();
    void buildHelpMenu();
    void buildTray();
    void buildTaskCommands(QMenu *menu, bool popup);
    void buildEditorCommands();
    void updateTaskCommands();
    void browseOffline(); // the selected task's copy in the default browser
    void addPage(Page page, QWidget *widget);
    void buildBrowsePages();
    void followSelection(); // the Browse page, when shown, follows the selection soon
    void pcZipsChange(int index);
    void showHomePage();
    void showInIntegratedBrowser(const QString &address);
    void pageChanged();
    void rebuildRightDrop();
    void restoreApplication();
    void updateDropBar(); // the DropZone exists exactly while the window is minimised
    void rebuildDownloadsMenu(QMenu *menu);
    void restoreBounds();
    void storeBounds();
    void removeTempFolder();
    bool holdsSchedulerLock(); // takes the home's scheduler lock when it is free
    void runStarted();
    void runEnded();
    void FormActivate();
    bool FormCloseQuery();
    std::string intranetPaneRoot() const;

    std::unique_ptr<TMVTaskList> m_taskList;
    std::unique_ptr<TMVRunControl> m_run;
    std::unique_ptr<TThreadSchedule> m_threadSchedule;
    std::unique_ptr<mv::FileLock> m_schedulerLock; // this window starts the home's tasks
    std::string m_schedulerHeld;                   // why not, as last told
    TFormScheduler *m_formScheduler = nullptr;
    std::unique_ptr<mv::SingleInstance> m_instance;
    mv::GuiUserInterface m_ui;
    mv::RecentList m_recentURLs;
    TFormStatus *m_formStatus = nullptr;
    TFormDownloader *m_formDownloader = nullptr;
    TFormExplore *m_formExplore = nullptr;
    TFormZip *m_formZip = nullptr;
    TFormBrowser *m_formBrowser = nullptr;
    TFormBrowseHome *m_formHome = nullptr;
    bool m_webView = false;
    QString m_webViewReason;
    QTimer m_followTimer;
    QMovie *m_anim = nullptr;
    QFileSystemModel *m_shellModel = nullptr;
    QMenu *m_menuTask = nullptr;
    QMenu *m_popTask = nullptr;
    std::vector<std::pair<QAction *, int>> m_taskActions; // action, command number
    QActionGroup *m_splitGroup = nullptr;
    QAction *m_miSplitVertically = nullptr;
    QAction *m_pmiAddToCurrentZip = nullptr;
    QAction *m_pmiRestore = nullptr;
    std::string m_droppedURL;
    TFormDropBar *m_dropBar = nullptr;
    bool m_closing = false;
    bool m_shown = false;
    bool m_firstRun = false; // this start made the first-run set-up
    bool m_boundsApplied = false;
    QElapsedTimer m_rowRefresh;
};
