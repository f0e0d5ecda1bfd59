// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/Browser.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "core/MVClasses.h"
#include "ui/MVStatus.h"

namespace mv
{

// Shows web pages inside the program, or a panel of text where that fails. PrepareWebView() has to
// run first, while there is no application object yet. TFormBrowser builds its button bar and
// address box at once but leaves the view to WebBrowser(), which the first show or the first
// ShowInBrowser() triggers. An address passes through browseAddress() into the view, and the
// view's signals come back to set the buttons, the address list and the status text. m_stack holds
// the view and the failure panel, and whichever is on top decides what Failed() answers.
const char *const NoBrowserText =
    "Movrel's internal browser requires Internet Explorer 3 or above to be installed on your system.  You can "
    "however use your default browser to browse a zipped website externally.   Simply right click on a web page "
    "and select 'view in -> default browser'.";

void PrepareWebView()
{
    // Chromium ends the whole program when it is started by root with its sandbox on; nobody
    // else gets the sandbox taken away.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt reads this attribute while it constructs the application, so setting it later would have
    // no effect.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Checks only the environment and the helper file; no view is started to find out. The switch-off
// variable counts as soon as it is set, whatever its value.
bool WebViewAvailable(QString *reason)
{
    // Lets each failing check store its text and return false in one statement; reason may be
    // null.
    auto no = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (qEnvironmentVariableIsSet("MOVREL_NO_WEBVIEW"))
        return no(QStringLiteral("The embedded web view is switched off (MOVREL_NO_WEBVIEW is set)."));
    // The view draws its pages in a helper program of its own: without it nothing shows.
    QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    // A variable that is set but empty counts as not given, and the path of the Qt installation is
    // used.
    if (helper.isEmpty())
        helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    // This is also false for a file that exists but lacks execute permission.
    if (!QFileInfo(helper).isExecutable())
        return no(QStringLiteral("The embedded web view cannot start: its helper program %1 is missing.").arg(helper));
    // A string the caller uses again must not keep the reason of an earlier call.
    if (reason)
        reason->clear();
    return true;
}

QUrl browseAddress(const QString &pathOrUrl)
{
    QString path = pathOrUrl;
    if (path.endsWith(QStringLiteral("*.*")))
        path.chop(3);
    const QFileInfo info(path);
    // Relative paths and paths that do not exist end here too. The untouched argument is passed
    // on, not the shortened path, so an address that happens to end in "*.*" stays whole.
    if (path.isEmpty() || !(info.isAbsolute() && info.exists()))
        return QUrl::fromUserInput(pathOrUrl);
    if (info.isDir()) {
        // The first index page the folder holds, in the order servers look for them.
        const QDir dir(path);
        const QStringList names = dir.entryList(QDir::Files);
        // The wanted names form the outer loop, so their order decides and not that of the folder:
        // with "Default.htm" and "INDEX.HTML" present, "INDEX.HTML" wins. The name found on disk
        // goes into the address, as its case may differ from the name searched for.
        for (const char *index : {"index.htm", "index.html", "default.htm", "default.html"})
            for (const QString &name : names)
                if (name.compare(QLatin1String(index), Qt::CaseInsensitive) == 0)
                    return QUrl::fromLocalFile(dir.filePath(name));
        // The trailing slash marks a folder, so relative links resolve inside it and not beside
        // it.
        return QUrl::fromLocalFile(QDir(path).absolutePath() + QLatin1Char('/'));
    }
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

NoBrowserPanel::NoBrowserPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlNoBrowser"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    lblText = new QLabel(QLatin1String(NoBrowserText), this);
    lblText->setObjectName(QStringLiteral("lblNoBrowser"));
    lblText->setWordWrap(true);
    lblReason = new QLabel(this);
    lblReason->setObjectName(QStringLiteral("lblNoBrowserReason"));
    lblReason->setWordWrap(true);
    // The reason can hold a path or a code, which can be copied this way.
    lblReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = lblReason->font();
    small.setItalic(true);
    lblReason->setFont(small);
    layout->addWidget(lblText);
    layout->addSpacing(12);
    layout->addWidget(lblReason);
    // The stretch takes the spare height and keeps both labels at the top.
    layout->addStretch(1);
}

void NoBrowserPanel::SetReason(const QString &reason)
{
    lblReason->setText(reason);
}

} // namespace mv

namespace
{

// Makes one flat button of the bar. The parent owns it and its style supplies the picture; the
// caller still has to add it to a layout.
QToolButton *barButton(const char *name, const char *hint, QStyle::StandardPixmap icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(hint));
    b->setFixedSize(23, 22);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

} // namespace

TFormBrowser::TFormBrowser(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FormBrowser"));
    // A child widget does not paint its own background by default; without this the palette colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, mv::themeColor(App().ColorLight));
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlBrowserBar"));
    bar->setFixedHeight(32);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    btnBrowserBack = barButton("btnBrowserBack", "Back", QStyle::SP_ArrowBack, bar);
    btnBrowserForward = barButton("btnBrowserForward", "Forward", QStyle::SP_ArrowForward, bar);
    btnBrowserStop = barButton("btnBrowserStop", "Stop", QStyle::SP_BrowserStop, bar);
    btnBrowserRefresh = barButton("btnBrowserRefresh", "Refresh", QStyle::SP_BrowserReload, bar);
    btnBrowserHome = barButton("btnBrowserHome", "Home", QStyle::SP_DirHomeIcon, bar);
    for (QToolButton *b : {btnBrowserBack, btnBrowserForward, btnBrowserStop, btnBrowserRefresh, btnBrowserHome})
        row->addWidget(b);
    // There is no history and no load yet. The view's signals enable these three later through
    // WebBrowserCommandStateChange() and WebBrowserDownloadBegin().
    btnBrowserBack->setEnabled(false);
    btnBrowserForward->setEnabled(false);
    btnBrowserStop->setEnabled(false);
    connect(btnBrowserBack, &QToolButton::clicked, this, &TFormBrowser::btnBrowserBackClick);
    connect(btnBrowserForward, &QToolButton::clicked, this, &TFormBrowser::btnBrowserForwardClick);
    connect(btnBrowserStop, &QToolButton::clicked, this, &TFormBrowser::btnBrowserStopClick);
    connect(btnBrowserRefresh, &QToolButton::clicked, this, &TFormBrowser::btnBrowserRefreshClick);
    connect(btnBrowserHome, &QToolButton::clicked, this, &TFormBrowser::btnBrowserHomeClick);
    cmbBrowserURL = new QComboBox(bar);
    cmbBrowserURL->setObjectName(QStringLiteral("cmbBrowserURL"));
    cmbBrowserURL->setEditable(true);
    // addressChanged() alone fills the list, so typed text does not get in before it has led to a
    // page.
    cmbBrowserURL->setInsertPolicy(QComboBox::NoInsert);
    // Without this the box would complete typed text from its list, and Enter could open an older,
    // longer address than the one typed.
    cmbBrowserURL->setCompleter(nullptr);
    cmbBrowserURL->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Enter reaches the box or its edit, whichever holds the focus: both are watched.
    cmbBrowserURL->installEventFilter(this);
    cmbBrowserURL->lineEdit()->installEventFilter(this);
    // activated comes only from a choice by the user. The changes addressChanged() makes to the
    // list do not raise it, so they start no second load.
    connect(cmbBrowserURL, &QComboBox::activated, this, [this](int index) {
        ShowInBrowser(cmbBrowserURL->itemText(index));
    });
    row->addWidget(cmbBrowserURL, 1);
    layout->addWidget(bar);
    m_stack = new QStackedWidget(this);
    m_failed = new mv::NoBrowserPanel(m_stack);
    // The first widget added to a stack becomes its current one, so the panel is on top until
    // WebBrowser() adds the view.
    m_stack->addWidget(m_failed);
    layout->addWidget(m_stack, 1);
}

// Deleting the view deletes its page too, as the page is its child. The profile is a child of the
// form and goes later, in the base destructor. For a form that never made a view the delete does
// nothing.
TFormBrowser::~TFormBrowser()
{
    // The page goes before the profile it was made with.
    delete m_view;
    m_view = nullptr;
}

// Later calls return the same view and leave the stack alone, so a caller that wants the view on
// top must raise it, as ShowInBrowser() does.
QWebEngineView *TFormBrowser::WebBrowser()
{
    if (m_view)
        return m_view;
    // A profile of its own that keeps nothing on disk: no cache is written, as for the
    // offline copy nothing needs to be.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    // A file the view cannot show (an archive, a program) goes to the program the desktop
    // opens it with; nothing is saved behind the person's back.
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *download) {
        // The address is copied first, so that nothing is read from the request once it is
        // cancelled.
        const QUrl url = download->url();
        download->cancel();
        WebBrowserStatusTextChange(QStringLiteral("Opening ") + url.toDisplayString());
        QDesktopServices::openUrl(url);
    });
    m_view = new QWebEngineView(m_stack);
    m_view->setObjectName(QStringLiteral("WebBrowser"));
    // This must come before the pageAction() and page() calls below. They answer for the page set
    // at that moment, and connections made earlier would stay with the page replaced here.
    m_view->setPage(new QWebEnginePage(m_profile, m_view));
    m_stack->addWidget(m_view);
    m_stack->setCurrentWidget(m_view);
    QAction *forward = m_view->pageAction(QWebEnginePage::Forward);
    QAction *back = m_view->pageAction(QWebEnginePage::Back);
    // changed reports any change of the action, not just its enabled state, so the state is read
    // afresh each time. The numbers 1 and 2 must match WebBrowserCommandStateChange().
    connect(forward, &QAction::changed, this, [this, forward] { WebBrowserCommandStateChange(1, forward->isEnabled()); });
    connect(back, &QAction::changed, this, [this, back] { WebBrowserCommandStateChange(2, back->isEnabled()); });
    connect(m_view, &QWebEngineView::loadStarted, this, &TFormBrowser::WebBrowserDownloadBegin);
    connect(m_view, &QWebEngineView::loadFinished, this, &TFormBrowser::WebBrowserDownloadComplete);
    connect(m_view, &QWebEngineView::urlChanged, this, &TFormBrowser::addressChanged);
    connect(m_view->page(), &QWebEnginePage::linkHovered, this, &TFormBrowser::WebBrowserStatusTextChange);
    connect(m_view, &QWebEngineView::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                // An ordinary end of the process is no failure and leaves the view on top.
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                m_failed->SetReason(
                    QStringLiteral("The web view's page process ended (status %1, code %2): open the page again "
                                   "to retry.")
                        .arg(int(status))
                        .arg(code));
                // The view is kept, not deleted: the next ShowInBrowser() raises it again and
                // loads into it.
                m_stack->setCurrentWidget(m_failed);
                // Stop is switched off here so that it does not depend on a loadFinished still
                // arriving.
                btnBrowserStop->setEnabled(false);
            });
    return m_view;
}

void TFormBrowser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    WebBrowser();
}

// Tests which widget is on top, so it is also true before the view has been made.
bool TFormBrowser::Failed() const
{
    return m_stack->currentWidget() == m_failed;
}

QUrl TFormBrowser::CurrentAddress() const
{
    return m_view ? m_view->url() : QUrl();
}

// An empty address is ignored and the current page stays. Raising the view is needed after a
// failure, when the panel covers it.
void TFormBrowser::ShowInBrowser(const QString &address)
{
    if (address.isEmpty())
        return;
    QWebEngineView *view = WebBrowser();
    m_stack->setCurrentWidget(view);
    view->load(mv::browseAddress(address));
}

// This and the other button methods are public and may be called before the view exists; they then
// do nothing.
void TFormBrowser::btnBrowserBackClick()
{
    if (m_view)
        m_view->back();
}

void TFormBrowser::btnBrowserForwardClick()
{
    if (m_view)
        m_view->forward();
}

void TFormBrowser::btnBrowserStopClick()
{
    if (m_view)
        m_view->stop();
}

void TFormBrowser::btnBrowserRefreshClick()
{
    if (m_view)
        m_view->reload();
}

void TFormBrowser::btnBrowserHomeClick()
{
    // The view's own home is where it began: the first page of its history.
    if (!m_view)
        return;
    QWebEngineHistory *history = m_view->history();
    // Moving within the history keeps the later entries: from the fourth page, Home goes to entry
    // 0 and Forward still works. Loading the first address anew would add an entry instead. An
    // empty history has no entry 0 to go to.
    if (history->count() > 0 && history->currentItemIndex() != 0)
        history->goToItem(history->itemAt(0));
}

void TFormBrowser::WebBrowserCommandStateChange(int command, bool enable)
{
    if (command == 1)
        btnBrowserForward->setEnabled(enable);
    else if (command == 2)
        btnBrowserBack->setEnabled(enable);
}

void TFormBrowser::WebBrowserDownloadBegin()
{
    btnBrowserStop->setEnabled(true);
    WebBrowserStatusTextChange(QStringLiteral("Opening page..."));
}

// The button and the status text are settled before loadEnded goes out, so its receivers find the
// form in its final state. With ok false the view must exist, since its address is read.
void TFormBrowser::WebBrowserDownloadComplete(bool ok)
{
    btnBrowserStop->setEnabled(false);
    WebBrowserStatusTextChange(ok ? QStringLiteral("Done") : QStringLiteral("Cannot open ") + m_view->url().toDisplayString());
    emit loadEnded(ok);
}

void TFormBrowser::WebBrowserStatusTextChange(const QString &text)
{
    // Calling an empty std::function throws, and the callback is optional. An empty text is passed
    // on as well: it arrives when the mouse leaves a link.
    if (OnStatusText)
        OnStatusText(text);
}

void TFormBrowser::addressChanged(const QUrl &url)
{
    // A local page is listed as a plain path, which browseAddress() accepts again when the entry
    // is chosen.
    const QString text = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toDisplayString();
    // New addresses go on top; one already listed keeps its place.
    if (cmbBrowserURL->findText(text) < 0)
        cmbBrowserURL->insertItem(0, text);
    // The oldest entries sit at the bottom: a 26th address removes the one at index 25.
    while (cmbBrowserURL->count() > 25)
        cmbBrowserURL->removeItem(cmbBrowserURL->count() - 1);
    // This comes last because inserting and removing entries can change the current item and the
    // edit text with it.
    cmbBrowserURL->setEditText(text);
}

bool TFormBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == cmbBrowserURL || watched == cmbBrowserURL->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Blanks around a pasted address are dropped; a box of blanks gives an empty text,
            // which ShowInBrowser() ignores.
            ShowInBrowser(cmbBrowserURL->currentText().trimmed());
            // The key is consumed here, so the box does not handle the same Enter as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
