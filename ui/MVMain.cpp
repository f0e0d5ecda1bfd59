// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVMain.h"

#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMovie>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/MVClasses.h"
#include "core/MVRunFolders.h"
#include "core/MVStatus.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "platform/MainThread.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVOptionsModel.h"
#include "scheduling/MVScheduler.h"
#include "scheduling/MVThreadSchedule.h"
#include "ui/Browser.h"
#include "ui/MVDesktopModel.h"
#include "ui/MVHome.h"
#include "ui/MVDownloader.h"
#include "ui/MVDropBar.h"
#include "ui/MVExplore.h"
#include "ui/MVScheduler.h"
#include "ui/MVSingleInstance.h"
#include "ui/MVStatus.h"
#include "ui/MVZip.h"

namespace
{

// Builds the main window and joins its parts: the toolbars, the left pane, the stacked pages, the
// status panel and run control. The constructor makes them in order of need, and the first
// showEvent adds the skin, the starting page and the stored bounds. ShowPage finds a page by the
// number addPage stored on it, and pageChanged then sets the title, the left pane and the buttons.
// Signals of m_run drive the animation and the Run button. closeEvent asks about a running task
// and ends the scheduling; the destructor takes the rest apart in a fixed order.
const char *const BoundsKey = "Settings\\FormMovrel";

struct PageInfo {
    TFormMovrel::Page page;
    const char *name;
};
constexpr PageInfo Pages[] = {{TFormMovrel::Page::Properties, "Properties"},
                              {TFormMovrel::Page::Browse, "Browse"},
                              {TFormMovrel::Page::Tasks, "Tasks"},
                              {TFormMovrel::Page::Sockets, "Sockets"},
                              {TFormMovrel::Page::Explore, "Explore"},
                              {TFormMovrel::Page::Home, "Home"}};

// The button starts without a picture; ApplySkin sets the icons when the window is first shown.
// The name also becomes the object name.
QToolButton *skinButton(const char *name, const char *hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(hint));
    b->setAutoRaise(true);
    b->setFixedSize(34, 30);
    b->setIconSize(QSize(24, 24));
    return b;
}

// The fallback serves three times: as the default text for ReadSetting, as the default of the
// number conversion, and as the answer when either throws. A damaged setting therefore does not
// keep the window from opening.
int boundsValue(const char *name, int fallback)
{
    try {
        const std::string text = ReadSetting(BoundsKey, name, std::to_string(fallback));
        return int(mv::strToInt64Def(text, fallback));
    } catch (const std::exception &) {
        return fallback;
    }
}

} // namespace

TFormMovrel::TFormMovrel(QWidget *parent)
    : QMainWindow(parent)
    , m_recentURLs("Recent URLs", App().MaxURLHistory)
{
    setObjectName(QStringLiteral("FormMovrel"));
    setWindowTitle(QStringLiteral("Movrel 2.47"));
    setMinimumSize(540, 400);
    resize(640, 480);
    m_ui.setWindow(this);
    // Must come before anything that talks to the person through UI(), such as the error boxes at
    // the end of this constructor. Until setStatusPanel is called further down, status texts are
    // dropped.
    SetUI(&m_ui);

    // The first start of this version sets up the file types, the folders and the categories.
    m_firstRun = FirstRunSetup();
    mv::ProcessMessages();

    // Made before the status panel and the downloader page, which both take parts of it in their
    // constructors.
    m_run = std::make_unique<TMVRunControl>();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildLinkBar());
    layout->addWidget(buildToolbar());
    layout->addWidget(buildAddressRow());
    lblView = new QLabel(central);
    lblView->setObjectName(QStringLiteral("lblView"));
    lblView->setAutoFillBackground(true);
    QFont title = lblView->font();
    title.setBold(true);
    title.setPixelSize(16);
    lblView->setFont(title);
    layout->addWidget(lblView);
    layout->addWidget(buildWorkArea(), 1);
    pnlStatus = new QWidget(central);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    pnlStatus->setFixedHeight(120);
    auto *statusLayout = new QVBoxLayout(pnlStatus);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_formStatus = new TFormStatus(m_run->StatusPanel(), pnlStatus);
    statusLayout->addWidget(m_formStatus);
    m_ui.setStatusPanel(m_formStatus);
    layout->addWidget(pnlStatus);
    setCentralWidget(central);

    m_closing = false;
    cmbProfile->setToolTip(QStringLiteral("Select a profile to specify what,\nand how much, should be retrieved"));
    (App().GetSaveMode() == 1 ? btnIntranetMode : btnMovrelMode)->setChecked(true);
    m_recentURLs.Load();

    // The first page added to the empty stack becomes current at once and runs pageChanged, so
    // lblView, pcZips, pnlStatus and the toolbar buttons have to exist by now.
    m_formDownloader = new TFormDownloader(m_run->Downloader(), PageControl);
    addPage(Page::Sockets, m_formDownloader);
    // The Explore page shows the current task's URL list; run control hands it every task it
    // makes current.
    m_formExplore = new TFormExplore(PageControl);
    addPage(Page::Explore, m_formExplore);
    m_run->ExploreView = m_formExplore;
    // The Zip page: the open archives in the left pane, their entries on "Zip Properties".
    m_formZip = new TFormZip(PageControl);
    addPage(Page::Properties, m_formZip);
    // The tab widget and popNew were made empty by buildWorkArea and buildToolbar; the Zip page is
    // handed both here.
    m_formZip->AttachTabs(pcZips);
    m_formZip->BuildNewItems(popNew);
    m_formZip->OnShowProperties = [this] { ShowPage(Page::Properties); };
    m_formZip->TasksPageShowing = [this] { return CurrentPage() == Page::Tasks; };
    m_formZip->PropertiesShowing = [this] { return CurrentPage() == Page::Properties; };
    m_formZip->OnSelectionChanged = [this] {
        UpdateButtonState();
        followSelection();
    };
    m_formZip->OnCollectDownloads = [this] {
        btnAddToSelectedZip->setChecked(true);
        // Takes the check mark off again when no archive is selected, so the button stays down
        // only with an archive to collect into.
        UpdateButtonState();
    };
    // Offline browsing of a Movrel-mode task: its archive opens on the Zip page and is unpacked
    // into the Temp folder.
    m_formExplore->OnUnpackArchive = [this](TMVTask &task) {
        if (!m_formZip->OpenArchive(task.Destination))
            return false;
        // Only a result of 0 counts as success; any other result reaches the Explore page as
        // false, as does an archive that did not open.
        return m_formZip->Page().ExtractAllToTemp() == 0;
    };
    m_formStatus->OnStop = [this](TMVTask *task) {
        // A stop request for a task that is no longer the running one is ignored, so it cannot end
        // another task's run.
        if (m_run->RunningTask() == task)
            m_run->StopRun(task);
    };
    connect(m_run.get(), &TMVRunControl::runStarted, this, &TFormMovrel::runStarted);
    connect(m_run.get(), &TMVRunControl::runEnded, this, &TFormMovrel::runEnded);

    setAcceptDrops(true);
    buildBrowsePages();
    buildMenus();
    buildTray();
    buildEditorCommands();
    m_shellModel->setRootPath(QString::fromStdString(intranetPaneRoot()));
    tvShell->setRootIndex(m_shellModel->index(QString::fromStdString(intranetPaneRoot())));
    // Shown last, one modal box per message, when the whole window has been built.
    for (const std::string &message : App().SettingsErrors)
        UI().MessageDlg(message, TMsgDlgType::mtError, TMsgDlgButtons::OK);
}

TFormMovrel::~TFormMovrel()
{
    // The scheduler first, so that nothing starts; then the run, while every page still shows
    // it; then the pages, before the models they show go away.
    m_closing = true;
    // std::exchange empties the member before the object is deleted, so code that runs during the
    // deletion finds null rather than a half-destroyed object.
    delete std::exchange(m_dropBar, nullptr);
    // The web views go first: their pages report to the status panel while the rest goes.
    delete std::exchange(m_formBrowser, nullptr);
    delete std::exchange(m_formHome, nullptr);
    m_threadSchedule.reset();
    if (TMVTask *task = m_run->RunningTask())
        m_run->StopRun(task);
    // Comes after StopRun, so that the end of the run can still reach runEnded, and before the
    // status panel is deleted, because runEnded uses it.
    disconnect(m_run.get(), nullptr, this, nullptr);
    m_ui.setStatusPanel(nullptr);
    // Pages that go change the page shown: none of them may see the Zip page half gone.
    m_followTimer.stop();
    // Deleting a page can run pageChanged, which calls UpdateButtonState; that method tests
    // m_formZip, so the member must already be null.
    delete std::exchange(m_formZip, nullptr);
    delete m_formScheduler;
    delete m_formDownloader;
    delete m_formStatus;
    m_formScheduler = nullptr;
    m_formDownloader = nullptr;
    m_formStatus = nullptr;
    // The task list lets run control forget its tasks before either goes.
    m_taskList.reset();
    m_run.reset();
    // m_ui is a member of this window and goes with it, so the program must not keep its address.
    SetUI(nullptr);
}

// Creates the folder as well as naming it. The constructor needs it to exist: for a missing folder
// the model returns an invalid index, and the tree would start at the top of the file system.
std::string TFormMovrel::intranetPaneRoot() const
{
    const std::string folder = App().GetIntranetFolder();
    mv::forceDirectories(folder);
    return folder;
}

QWidget *TFormMovrel::buildLinkBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlLinks"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    bar->setPalette(pal);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 4, 0);
    // The pages that exist in this program; the others come with their own windows.
    const std::pair<const char *, Page> links[] = {{"Movrel Home", Page::Home},
                                                   {"Tasks", Page::Tasks},
                                                   {"Browse", Page::Browse},
                                                   {"Explore", Page::Explore},
                                                   {"Connections", Page::Sockets},
                                                   {"Zip Properties", Page::Properties}};
    for (const auto &[caption, page] : links) {
        auto *link = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(QLatin1String(caption)), bar);
        // The spaces are taken out of the caption: "Zip Properties" gives the object name
        // "lnkZipProperties".
        link->setObjectName(QStringLiteral("lnk") + QString(QLatin1String(caption)).remove(QLatin1Char(' ')));
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        // Browse and Home go through their own commands rather than straight to ShowPage. The page
        // is copied into p because a structured binding cannot be captured directly before C++20.
        connect(link, &QLabel::linkActivated, this, [this, p = page] {
            if (p == Page::Browse)
                actBrowseExecute();
            else if (p == Page::Home)
                actHomeExecute();
            else
                ShowPage(p);
        });
        if (page == Page::Browse)
            link->setToolTip(QStringLiteral("Click twice to toggle wide-view"));
        row->addWidget(link);
        row->addSpacing(12);
    }
    row->addStretch(1);
    GIFImage = new QLabel(bar);
    GIFImage->setObjectName(QStringLiteral("GIFImage"));
    // Holds the animation that ApplySkin loads; the fixed size keeps the bar's height the same
    // before the movie is there.
    GIFImage->setFixedSize(88, 53);
    row->addWidget(GIFImage);
    return bar;
}

QWidget *TFormMovrel::buildToolbar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlToolbar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    btnNewZip = skinButton("btnNewZip", "New Task...", bar);
    popNew = new QMenu(btnNewZip);
    popNew->setObjectName(QStringLiteral("popNew"));
    btnOpen = skinButton("btnOpen", "Open zip file...", bar);
    btnDownloads = skinButton("btnDownloads", "Downloads folder", bar);
    // The new download task comes with the task editor: until then the button offers its menu.
    btnNewZip->setMenu(popNew);
    btnNewZip->setPopupMode(QToolButton::InstantPopup);
    // m_formZip is still null while the toolbar is built; the lambda reads it only at the click.
    connect(btnOpen, &QToolButton::clicked, this, [this] { m_formZip->miOpenClick(); });
    row->addWidget(btnNewZip);
    row->addWidget(btnOpen);
    // The button has two parts: the arrow opens the menu, while the button itself sends clicked
    // and runs btnDownloadsClick.
    btnDownloads->setPopupMode(QToolButton::MenuButtonPopup);
    auto *downloads = new QMenu(btnDownloads);
    // The menu is filled each time it is about to open, so its contents are not kept up to date in
    // between.
    connect(downloads, &QMenu::aboutToShow, this, [this, downloads] { rebuildDownloadsMenu(downloads); });
    btnDownloads->setMenu(downloads);
    connect(btnDownloads, &QToolButton::clicked, this, &TFormMovrel::btnDownloadsClick);
    row->addWidget(btnDownloads);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Profile:"), bar));
    cmbProfile = new mv::DropDownComboBox(bar);
    cmbProfile->setObjectName(QStringLiteral("cmbProfile"));
    cmbProfile->setMinimumWidth(140);
    // The profiles are read from disk again whenever the list drops down, so files added or
    // removed meanwhile are noticed.
    cmbProfile->onDropDown = [this] { FillProfiles(); };
    row->addWidget(cmbProfile);
    row->addSpacing(8);
    // Both mode buttons start without a hint, because SetModeHints later writes hints that name
    // the current folders.
    btnMovrelMode = skinButton("btnMovrelMode", "", bar);
    btnIntranetMode = skinButton("btnIntranetMode", "", bar);
    for (QToolButton *b : {btnMovrelMode, btnIntranetMode}) {
        b->setCheckable(true);
        // Exclusive among the buttons of the same parent that have this property;
        // btnAddToSelectedZip is checkable too but lacks it, and so keeps its own state.
        b->setAutoExclusive(true);
        row->addWidget(b);
    }
    // Connected to clicked and not to toggled: the constructor's setChecked, which shows the
    // stored mode, does not run these handlers.
    connect(btnMovrelMode, &QToolButton::clicked, this, &TFormMovrel::btnMovrelModeClick);
    connect(btnIntranetMode, &QToolButton::clicked, this, &TFormMovrel::btnIntranetModeClick);
    btnAddToSelectedZip = skinButton("btnAddToSelectedZip", "Add future downloads to currently selected zip", bar);
    btnAddToSelectedZip->setCheckable(true);
    btnAddToSelectedZip->setEnabled(false);
    // Unlike clicked, toggled also fires when code changes the state. UpdateButtonState may
    // uncheck the button and so be entered a second time; that pass finds it unchecked and ends
    // there.
    connect(btnAddToSelectedZip, &QToolButton::toggled, this, [this] { UpdateButtonState(); });
    row->addWidget(btnAddToSelectedZip);
    row->addStretch(1);
    btnHelp = skinButton("btnHelp", "Help", bar);
    connect(btnHelp, &QToolButton::clicked, this, &TFormMovrel::btnHelpClick);
    row->addWidget(btnHelp);
    return bar;
}

QWidget *TFormMovrel::buildAddressRow()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlAddress"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Address:"), bar));
    cmbURL = new QComboBox(bar);
    cmbURL->setObjectName(QStringLiteral("cmbURL"));
    cmbURL->setEditable(true);
    // Enter does not add the typed text to the list; the entries come from m_recentURLs in
    // FormActivate.
    cmbURL->setInsertPolicy(QComboBox::NoInsert);
    cmbURL->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A typed address is taken as typed: inline completion would turn "http://" into the first
    // recent address and make a second task of it.
    cmbURL->setCompleter(nullptr);
    // Enter comes to the box when the box holds the focus (it hands keys to its edit directly,
    // past the edit's filters), and to the edit when the edit is given the key: both are watched.
    cmbURL->installEventFilter(this);
    cmbURL->lineEdit()->installEventFilter(this);
    row->addWidget(cmbURL, 1);
    btnGO = new QToolButton(bar);
    btnGO->setObjectName(QStringLiteral("btnGO"));
    btnGO->setToolTip(QStringLiteral("Go"));
    btnMap = new QToolButton(bar);
    btnMap->setObjectName(QStringLiteral("btnMap"));
    btnMap->setToolTip(QStringLiteral("Map"));
    for (QToolButton *b : {btnGO, btnMap}) {
        b->setAutoRaise(true);
        b->setFixedSize(36, 24);
        b->setIconSize(QSize(32, 20));
        row->addWidget(b);
    }
    connect(btnGO, &QToolButton::clicked, this, &TFormMovrel::btnGOClick);
    connect(btnMap, &QToolButton::clicked, this, &TFormMovrel::btnMapClick);
    return bar;
}

QWidget *TFormMovrel::buildWorkArea()
{
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    pcZips = new QTabWidget(Splitter1);
    pcZips->setObjectName(QStringLiteral("pcZips"));
    pcZips->setTabPosition(QTabWidget::South);
    m_shellModel = new QFileSystemModel(this);
    m_shellModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    tvShell = new QTreeView(pcZips);
    tvShell->setObjectName(QStringLiteral("tvShell"));
    tvShell->setModel(m_shellModel);
    for (int c = 1; c < m_shellModel->columnCount(); ++c)
        tvShell->hideColumn(c);
    tvShell->header()->hide();
    // This caption is also a key: pageChanged compares the current tab's text with it to choose
    // the Browse title, so both places must be changed together.
    pcZips->addTab(tvShell, QStringLiteral("Personal Intranet"));
    PageControl = new QStackedWidget(Splitter1);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    Splitter1->addWidget(pcZips);
    Splitter1->addWidget(PageControl);
    // Only the page stack, at index 1, takes the extra width when the window grows. The starting
    // widths 180 and 460 add up to 640, the width the constructor asks for.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({180, 460});
    connect(PageControl, &QStackedWidget::currentChanged, this, &TFormMovrel::pageChanged);
    return Splitter1;
}

void TFormMovrel::addPage(Page page, QWidget *widget)
{
    // Must be set before addWidget: the first page added becomes current immediately, and
    // pageChanged reads this number through CurrentPage.
    widget->setProperty("mvPage", int(page));
    PageControl->addWidget(widget);
}

// Goes through the stack for the widget that carries the page's number. If none does, nothing
// happens and the present page stays.
void TFormMovrel::ShowPage(Page page)
{
    for (int k = 0; k < PageControl->count(); ++k)
        if (PageControl->widget(k)->property("mvPage").toInt() == int(page)) {
            // A change of page tells pageChanged itself; the page shown again is told here.
            if (PageControl->currentIndex() != k)
                PageControl->setCurrentIndex(k);
            else
                pageChanged();
            return;
        }
}

// An empty stack answers Home.
TFormMovrel::Page TFormMovrel::CurrentPage() const
{
    QWidget *w = PageControl->currentWidget();
    return w ? Page(w->property("mvPage").toInt()) : Page::Home;
}

void TFormMovrel::pageChanged()
{
    // Paired with the call after the switch, so a case must leave by break: a return in between
    // would keep the wait cursor on.
    m_ui.SetBusyCursor(true);
    bool pane = false;
    QString title;
    switch (CurrentPage()) {
    case Page::Home:
        title = QStringLiteral(" Movrel Home");
        showHomePage();
        break;
    case Page::Properties:
        title = QStringLiteral(" Zip Properties");
        pane = true;
        break;
    case Page::Browse:
        title = pcZips->tabText(pcZips->currentIndex()) == QStringLiteral("Personal Intranet")
                    ? QStringLiteral(" Browse - Personal Web")
                    : QStringLiteral(" Browse - Zip Files");
        pane = true;
        EnsureBrowser();
        followSelection();
        break;
    case Page::Tasks:
        title = QStringLiteral(" Tasks");
        break;
    case Page::Sockets:
        title = QStringLiteral(" Connections");
        break;
    case Page::Explore: {
        // There may be no active task; the title then ends after the colon.
        TMVTask *task = App().ActiveTask;
        title = QStringLiteral(" Exploring Task: ") + (task ? QString::fromStdString(task->Name) : QString());
        break;
    }
    }
    lblView->setText(title);
    // The left pane belongs to Zip Properties and Browse only; on the other pages the stack has
    // the whole width.
    pcZips->setVisible(pane);
    m_ui.SetBusyCursor(false);
    UpdateButtonState();
    // Puts the status panel back to the height the constructor gave it, whatever it was before the
    // change of page.
    pnlStatus->setFixedHeight(120);
}

// Runs during construction too, through the first addPage, when neither the Zip page nor the menu
// item exists; hence the null tests.
void TFormMovrel::UpdateButtonState()
{
    // Future downloads go to the selected archive only while there is one.
    const bool selected = m_formZip && m_formZip->ArchiveSelected();
    btnAddToSelectedZip->setEnabled(selected);
    if (!selected)
        btnAddToSelectedZip->setChecked(false);
    // Copied last, when the button has its final state, so the menu item and the button agree.
    if (m_pmiAddToCurrentZip) {
        m_pmiAddToCurrentZip->setEnabled(btnAddToSelectedZip->isEnabled());
        m_pmiAddToCurrentZip->setChecked(btnAddToSelectedZip->isChecked());
    }
}

// Rebuilds the list but keeps the choice by its text. "Custom" is always row 0, so when the kept
// profile's file is gone, findText returns -1 and the choice falls back to "Custom".
void TFormMovrel::FillProfiles()
{
    const QString kept = cmbProfile->currentText();
    cmbProfile->clear();
    cmbProfile->addItem(QStringLiteral("Custom"));
    QDir dir(QString::fromStdString(App().ProfilesFolder));
    const QStringList files = dir.entryList({QStringLiteral("*.mvp")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    // Only the last suffix is cut off: "a.b.mvp" is listed as "a.b".
    for (const QString &file : files)
        cmbProfile->addItem(QFileInfo(file).completeBaseName());
    const int index = cmbProfile->findText(kept);
    cmbProfile->setCurrentIndex(index >= 0 ? index : 0);
}

void TFormMovrel::ApplySkin()
{
    TMVApp &app = App();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, mv::themeColor(app.ColorMedium));
    centralWidget()->setAutoFillBackground(true);
    centralWidget()->setPalette(pal);
    QPalette title = lblView->palette();
    title.setColor(QPalette::Window, mv::themeColor(app.ColorDark));
    title.setColor(QPalette::WindowText, Qt::white);
    lblView->setPalette(title);
    QPalette work = PageControl->palette();
    work.setColor(QPalette::Window, mv::themeColor(app.ColorLight));
    PageControl->setAutoFillBackground(true);
    PageControl->setPalette(work);
    Splitter1->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(mv::themeColor(app.ColorAccent).name()));

    // The skin can be applied again, so the earlier movie is deleted here rather than left behind
    // as a child of the window.
    delete m_anim;
    m_anim = new QMovie(mv::skinFile("mvanim.gif"), QByteArray(), this);
    GIFImage->setMovie(m_anim);
    // Shows the first frame as a still picture while nothing runs.
    m_anim->jumpToFrame(0);
    // runStarted has already passed for a run in progress, so the new movie has to be started
    // here.
    if (m_run->Running())
        m_anim->start();

    // Glyph files with three pictures side by side: up, disabled, down.
    auto glyph = [](QToolButton *b, const char *file, bool three) {
        const QPixmap all(mv::skinFile(file));
        QIcon icon;
        // A file counts as three pictures only if it is at least three times as wide as high. At
        // 72 by 24, w is 24 and the copies start at 0, 24 and 48; a file of 24 by 24 is used
        // whole.
        if (three && all.width() >= 3 * all.height()) {
            const int w = all.width() / 3;
            icon.addPixmap(all.copy(0, 0, w, all.height()), QIcon::Normal, QIcon::Off);
            icon.addPixmap(all.copy(w, 0, w, all.height()), QIcon::Disabled, QIcon::Off);
            // The third picture stands for the checked state. Disabled looks the same checked or
            // not, so the middle picture is used for both.
            icon.addPixmap(all.copy(2 * w, 0, w, all.height()), QIcon::Normal, QIcon::On);
            icon.addPixmap(all.copy(w, 0, w, all.height()), QIcon::Disabled, QIcon::On);
        } else {
            icon.addPixmap(all);
        }
        b->setIcon(icon);
    };
    glyph(btnNewZip, "new.bmp", false);
    glyph(btnOpen, "open.bmp", false);
    glyph(btnDownloads, "dwnloads.bmp", false);
    glyph(btnMovrelMode, "mvmode.bmp", true);
    glyph(btnIntranetMode, "pimode.bmp", true);
    glyph(btnAddToSelectedZip, "addtocur.bmp", true);
    glyph(btnHelp, "help.bmp", false);
    glyph(btnGO, "go.bmp", false);
    glyph(btnMap, "map.bmp", false);
    m_formStatus->ApplyTheme();
    m_formDownloader->ApplyTheme();
}

// The folder names are written into the hints as they are now; a folder changed later appears only
// after another call.
void TFormMovrel::SetModeHints()
{
    TMVApp &app = App();
    btnIntranetMode->setToolTip(QStringLiteral("Set Default: Personal Intranet Mode.\nDownloaded websites are stored "
                                               "directly\non your hard disk within  \n")
                                + QString::fromStdString(app.GetIntranetFolder()));
    btnMovrelMode->setToolTip(
        QStringLiteral("Set Default: Movrel Mode.\nDownloaded websites are stored within a single "
                       "compressed\nZip file which is saved on your hard disk within  \n")
        + QString::fromStdString(app.GetDownloadsFolder()));
}

// A window is shown again after being hidden or minimized, so m_shown limits this setup to the
// first time. The options dialog is put off with a zero timer, so that it opens from the event
// loop after this event is finished.
void TFormMovrel::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown || QCoreApplication::closingDown())
        return;
    m_shown = true;
    m_formDownloader->SetConnections(App().Connections);
    ApplySkin();
    SetModeHints();
    // Comes after SetModeHints, because only widgets that already have a hint get the ten seconds;
    // by default Qt derives the time from the length of the text.
    for (QWidget *w : findChildren<QWidget *>())
        if (!w->toolTip().isEmpty())
            w->setToolTipDuration(10000);
    ShowPage(App().TaskScreenFirst ? Page::Tasks : Page::Home);
    FillProfiles();
    FormActivate();
    // The first start offers the proxy this machine uses, in the options dialog.
    if (m_firstRun && !App().UseProxy && !TdlgOptionsModel().DetectProxy().empty())
        QTimer::singleShot(0, this, &TFormMovrel::miPreferencesClick);
}

void TFormMovrel::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // ActivationChange also arrives when the window loses activation, which isActiveWindow filters
    // out.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    if (event->type() == QEvent::WindowStateChange)
        updateDropBar();
}

// Keeps one rule: the drop bar exists while the window is minimized and goes when it is not.
// Calling it again in the same state creates nothing new.
void TFormMovrel::updateDropBar()
{
    // The m_closing test keeps a change of state during closing from making a new bar.
    if (isMinimized() && !m_dropBar && !m_closing) {
        m_dropBar = new TFormDropBar([this](const QStringList &items) { HandleDrop(items); }, popMain);
        // Restoring changes the window state, which leads through changeEvent back to
        // updateDropBar; so the bar is dismissed from inside its own callback.
        m_dropBar->OnRestore = [this] { restoreApplication(); };
        m_dropBar->show();
    } else if (!isMinimized() && m_dropBar) {
        // Released later: the bar may be inside its own drop or button click.
        std::exchange(m_dropBar, nullptr)->deleteLater();
    }
    if (m_pmiRestore)
        m_pmiRestore->setEnabled(m_dropBar != nullptr);
}

void TFormMovrel::restoreApplication()
{
    showNormal();
    raise();
    activateWindow();
}

// Runs at the first show and at each later activation, so everything here except the bounds has to
// bear repetition.
void TFormMovrel::FormActivate()
{
    UpdateButtonState();
    if (m_formZip)
        m_formZip->UpdateBrowsers();
    // Clearing and refilling an editable box changes its edit text, so what the person typed is
    // saved first and put back afterwards.
    const QString typed = cmbURL->currentText();
    cmbURL->clear();
    for (const std::string &url : m_recentURLs.Items())
        cmbURL->addItem(QString::fromStdString(url));
    cmbURL->setCurrentText(typed);
    // The stored bounds are taken once: later activations leave where the person put the window.
    if (!m_boundsApplied) {
        m_boundsApplied = true;
        restoreBounds();
    }
}

void TFormMovrel::restoreBounds()
{
    QRect r(boundsValue("Left", 0), boundsValue("Top", 0), boundsValue("Width", 640), boundsValue("Height", 480));
    // Too small a stored size is raised to the window's minimum: a width of 300 becomes 540.
    r.setWidth(std::max(r.width(), minimumWidth()));
    r.setHeight(std::max(r.height(), minimumHeight()));
    // A window stored on a screen that is gone comes back onto the one there is.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Covers the whole desktop, not just the primary screen, so a window on a second monitor
        // stays there. It is moved only if no part of it overlaps: with a single screen 1920 wide,
        // a left edge of 3000 goes back to the corner.
        const QRect avail = screen->availableVirtualGeometry();
        if (!avail.intersects(r))
            r.moveTopLeft(avail.topLeft());
    }
    setGeometry(r);
}

void TFormMovrel::storeBounds()
{
    // geometry() leaves out the window frame, as does setGeometry in restoreBounds; mixing in
    // frame positions would shift the window at each start.
    const QRect r = geometry();
    WriteSetting(BoundsKey, "Left", std::to_string(r.left()));
    WriteSetting(BoundsKey, "Top", std::to_string(r.top()));
    WriteSetting(BoundsKey, "Width", std::to_string(r.width()));
    WriteSetting(BoundsKey, "Height", std::to_string(r.height()));
}

// Returns true when the window may close: at once if no task is busy, otherwise only after a Yes.
// No, or closing the box, keeps the program open.
bool TFormMovrel::FormCloseQuery()
{
    if (!m_taskList->AnyTaskBusy())
        return true;
    TMVTask *busy = m_taskList->FindBusyTask();
    const TModalResult answer =
        UI().MessageDlg("A Movrel Task is still running.  \nDo you want to abort this task and exit?",
                        TMsgDlgType::mtConfirmation,
                        TMsgDlgButtons::YesNo);
    if (answer != TModalResult::mrYes)
        return false;
    // The run may have ended or another may have begun while the question was open, so only the
    // task asked about is stopped, and only if it still runs.
    if (busy && m_run->RunningTask() == busy)
        m_run->StopRun(busy);
    return true;
}

void TFormMovrel::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Set only after the person has agreed; a refused close must leave the drop bar working.
    m_closing = true;
    // The schedule ends before the lock is released. The other way round, two programs could start
    // tasks at the same time for a moment.
    m_threadSchedule.reset();
    m_schedulerLock.reset(); // another program of this home may start the tasks now
    // Comes after FormCloseQuery has had the running task stopped, because folders of tasks still
    // running are left alone.
    removeTempFolder();
    // Only the normal size is worth keeping: a minimized or maximized geometry would come back as
    // an ordinary window of that size.
    if (!isMinimized() && !isMaximized())
        storeBounds();
    if (TrayIcon)
        TrayIcon->hide();
    // Exit from the DropZone closes the window from inside the bar's own click.
    if (m_dropBar)
        std::exchange(m_dropBar, nullptr)->deleteLater();
    event->accept();
}

void TFormMovrel::removeTempFolder()
{
    // Only what runs put into the Temp folder goes: the run folders of tasks that no program
    // runs now. The folder itself, and anything else in it, stays (the setting may name a
    // folder of the user's, even the data folder).
    m_formStatus->SetStatusText(QStringLiteral("Removing temporary Movrel files..."));
    mv::removeIdleRunFolders();
}

void TFormMovrel::runStarted()
{
    // There is no movie before the first show; ApplySkin starts it itself if a run is already
    // under way then.
    if (m_anim)
        m_anim->start();
    m_formStatus->btnRun->setEnabled(false);
}

void TFormMovrel::runEnded()
{
    if (m_anim) {
        m_anim->stop();
        m_anim->jumpToFrame(0);
    }
    // Run becomes available again only if the status panel has a task to run.
    m_formStatus->btnRun->setEnabled(m_formStatus->Task() != nullptr);
    if (m_formZip)
        m_formZip->RunEnded();
    // A run that brought nothing keeps its reason on the status line, over the Zip page's totals.
    if (TMVTask *task = m_formStatus->Task(); task && task->Status == TaskStatus::Incomplete && !task->LastError.empty())
        m_formStatus->SetStatusText(QString::fromStdString(task->LastError));
}

bool TFormMovrel::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == cmbURL || watched == cmbURL->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both Enter keys count, the main one and the keypad's. With an empty address the key goes
        // on to the ordinary handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !cmbURL->currentText().isEmpty()) {
            btnGOClick();
            // The key is used up here, so one press seen by the box does not travel on to the edit
            // and start a second task.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Accepts the kinds of data that dropEvent can read; without acceptance here, Qt would not deliver
// the drop.
void TFormMovrel::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TFormMovrel::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    QStringList items;
    // Addresses are preferred to text, since a dragged link often carries both. Local files become
    // plain paths, other addresses stay whole, and text counts as a single item without its outer
    // spaces.
    if (data->hasUrls()) {
        for (const QUrl &url : data->urls())
            items << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    } else if (data->hasText()) {
        items << data->text().trimmed();
    }
    if (!items.isEmpty()) {
        event->acceptProposedAction();
        HandleDrop(items);
    }
}
