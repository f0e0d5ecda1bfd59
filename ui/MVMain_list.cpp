// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The main window's task list: the Tasks page, the scheduler that starts due tasks, and the
// task commands of the "&Task" menu and the task pop-up menu.
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QStackedWidget>

#include "core/MVClasses.h"
#include "core/MVRunFolders.h"
#include "core/MVStatus.h"
#include "core/MVURL.h"
#include "platform/MVFiles.h"
#include "platform/MainThread.h"
#include "scheduling/MVErrorReport.h"
#include "scheduling/MVExplore.h"
#include "scheduling/MVQuickTask.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVScheduler.h"
#include "scheduling/MVThreadSchedule.h"
#include "ui/MVMain.h"
#include "ui/MVSchedule.h"
#include "ui/MVScheduler.h"
#include "ui/Browser.h"
#include "ui/MVStatus.h"
#include "ui/MVZip.h"
#include "ui/MVZipPrograms.h"
#include "ui/MVdlgRunTask.h"

namespace
{

// Builds the Tasks page and its menus, keeps their items enabled to match the selected task, and
// starts due tasks. The menu-bar menu and the pop-up are filled by the same function, which
// records each action with its command number in m_taskActions. When the scheduler page signals
// commandsUpdated, updateTaskCommands asks the task list what is possible and sets all those
// actions at once. A schedule thread hands a check to the main thread, which calls ScheduleTick
// only while this window holds the scheduler lock. buildTaskMenu sets all this up and needs m_run,
// m_formStatus and PageControl beforehand.
enum Command {
    cmdNew,
    cmdEdit,
    cmdDelete,
    cmdRun,
    cmdStop,
    cmdSchedule,
    cmdUnschedule,
    cmdCopyURL,
    cmdCopyLocal,
    cmdExplore,
    cmdBrowseIE,         // an Internet Explorer item of Browse (offline or on the Internet)
    cmdBrowseNetscape,   // a Netscape Navigator item
    cmdBrowseIntegrated, // an Integrated Browser item
    cmdErrorReport
};

// One row of the menu table. The name becomes the action's object name, with "Pop" added in the
// pop-up, and the keys are used in the menu bar only.
struct CommandInfo {
    Command command;
    const char *name;
    const char *caption;
    const char *hint;
    QKeySequence keys;
};

// The rows appear in the menus in this order. A new row also needs a case in enabledFor, or its
// item stays disabled, and a case in the click switch of buildTaskCommands, or a click does
// nothing. Copy, Browse and Error Report have no row because buildTaskCommands adds them by hand.
const CommandInfo Commands[] = {
    {cmdNew, "pmiNew", "&New...", "New download task", QKeySequence(Qt::CTRL | Qt::Key_N)},
    {cmdEdit, "pmiEdit", "&Edit...", "Edit selected task", QKeySequence(Qt::CTRL | Qt::Key_E)},
    {cmdDelete, "pmiDelete", "&Delete", "Delete selected task(s)", {}},
    {cmdRun, "pmiRun", "&Run", "Start selected task", QKeySequence(Qt::CTRL | Qt::Key_R)},
    {cmdStop, "pmiStop", "&Stop", "Abort selected task", QKeySequence(Qt::CTRL | Qt::Key_S)},
    {cmdSchedule, "pmiSchedule", "Schedu&le...", "Schedule selected task...", {}},
    {cmdUnschedule, "pmiUnschedule", "&Unschedule", "Unschedule selected task", {}},
    {cmdExplore, "pmiExplore", "E&xplore", "Explore the URLs of the selected task", {}},
};

// Takes an int because m_taskActions stores the commands that way; a number without a case counts
// as disabled. The two browser programs are looked up anew on each update, and only when the task
// can be browsed at all, so an item follows a program that is installed or removed while the
// window is open.
bool enabledFor(int command, const TTaskCommands &c)
{
    switch (command) {
    case cmdNew:
        return true;
    case cmdEdit:
        return c.Edit;
    case cmdDelete:
        return c.Delete;
    case cmdRun:
        return c.Run;
    case cmdStop:
        return c.Stop;
    case cmdSchedule:
        return c.Schedule;
    case cmdUnschedule:
        return c.Unschedule;
    case cmdCopyURL:
        return c.CopyStartURL;
    case cmdCopyLocal:
        return c.CopyStartURLLocal;
    case cmdExplore:
        return c.Explore;
    case cmdBrowseIE:
        return c.Browse && !mv::installedProgram(mv::BrowseProgram::InternetExplorer).empty();
    case cmdBrowseNetscape:
        return c.Browse && !mv::installedProgram(mv::BrowseProgram::NetscapeNavigator).empty();
    case cmdBrowseIntegrated:
    case cmdErrorReport:
        return c.Browse;
    }
    return false;
}

} // namespace

void TFormMovrel::buildTaskMenu()
{
    // The list comes first because the scheduler page is constructed from it, and the callbacks
    // below use it.
    m_taskList = std::make_unique<TMVTaskList>();
    m_taskList->SetRunControl(m_run.get());
    m_taskList->OnAskRunMode = [this](TMVTask &, const TdlgRunTaskModel &dialog) {
        return TdlgRunTask::Ask(dialog, this);
    };
    m_formScheduler = new TFormScheduler(*m_taskList, PageControl);
    m_formScheduler->IsAnimating = [this] { return m_run->Running(); };
    m_formScheduler->OnSchedule = [this] {
        // Held across the dialog, whose event loop may relist the tasks.
        const std::shared_ptr<TMVTask> task = m_taskList->Hold(m_taskList->SelectedTask());
        if (!task)
            return;
        TdlgSchedule dialog(this);
        if (dialog.exec() == QDialog::Accepted)
            m_taskList->Schedule(task.get(), dialog.Model());
        m_formScheduler->UpdateCommands();
    };
    m_formScheduler->OnBrowse = [this] { browseOffline(); };
    PageControl->insertWidget(0, m_formScheduler);
    // Inserting at index 0 shifts the pages already in the stack, so the page carries its Page
    // value as a property instead of relying on its index.
    m_formScheduler->setProperty("mvPage", int(Page::Tasks));
    m_formStatus->OnRun = [this](TMVTask *task) { RunTask(task); };

    m_menuTask = menuBar()->addMenu(QStringLiteral("&Task"));
    m_menuTask->setObjectName(QStringLiteral("miTask"));
    m_popTask = new QMenu(this);
    m_popTask->setObjectName(QStringLiteral("popTask"));
    buildTaskCommands(m_menuTask, false);
    buildTaskCommands(m_popTask, true);
    m_formScheduler->popTask = m_popTask;
    connect(m_formScheduler, &TFormScheduler::commandsUpdated, this, &TFormMovrel::updateTaskCommands);
    // Opening either menu has the page work out its commands again, so the items match the
    // selection of that moment and not that of the last click.
    connect(m_menuTask, &QMenu::aboutToShow, m_formScheduler, &TFormScheduler::UpdateCommands);
    connect(m_popTask, &QMenu::aboutToShow, m_formScheduler, &TFormScheduler::UpdateCommands);
    m_formScheduler->FormShow();
    // The running task's row follows the status panel, at most twice a second, not only when
    // the task is saved.
    connect(&m_run->StatusPanel(), &TMVStatusModel::changed, this, [this] {
        TMVTask *task = m_run->RunningTask();
        // A negative row means that the running task is not in the list as shown. The timer is
        // invalid until the first refresh, so the first change passes. After that, a change 300 ms
        // after a refresh is dropped and one after 500 ms is drawn; dropped changes are not made
        // up for until the next one arrives.
        if (!task || m_taskList->RowOf(task) < 0 || (m_rowRefresh.isValid() && m_rowRefresh.elapsed() < 500))
            return;
        m_rowRefresh.start();
        m_taskList->ShowTaskRow(task);
    });

    // The scheduler's check runs on this thread, once a second, handed over by its own thread.
    m_threadSchedule = std::make_unique<TThreadSchedule>([this] {
        // m_closing is tested first, so a window that is closing neither takes the lock nor starts
        // another task.
        if (!m_closing && holdsSchedulerLock())
            ScheduleTick(*m_taskList, *m_run);
    });
    // Started last, when the list, the page and the menus that a check can touch are in place.
    m_threadSchedule->Start();
}

// Called on every check, so a lock that was refused is tried again about a second later. Once
// taken, it stays in m_schedulerLock and the first test answers from then on.
bool TFormMovrel::holdsSchedulerLock()
{
    // Another scheduler of this home (movrel-cli scheduler) starts the tasks while it runs;
    // this window takes over once it has ended. It is told once on the status line.
    if (m_schedulerLock)
        return true;
    auto lock = mv::lockScheduler();
    if (lock) {
        m_schedulerLock = std::move(lock).value();
        m_schedulerHeld.clear();
        return true;
    }
    const std::string text = mv::schedulerHeldText(lock.error());
    // Comparing with the last text keeps the status line from being rewritten every second. If the
    // same refusal comes five times it is shown once, and a different text is shown again.
    if (text != m_schedulerHeld)
        UI().ShowStatus(text);
    m_schedulerHeld = text;
    return false;
}

// Runs once for each menu and creates separate actions each time, so a command has two entries in
// m_taskActions. The suffix "Pop" keeps the object names of the two sets apart.
void TFormMovrel::buildTaskCommands(QMenu *menu, bool popup)
{
    for (const CommandInfo &info : Commands) {
        QAction *a = menu->addAction(QLatin1String(info.caption));
        a->setObjectName(QLatin1String(info.name) + (popup ? QStringLiteral("Pop") : QString()));
        a->setToolTip(QLatin1String(info.hint));
        a->setStatusTip(QLatin1String(info.hint));
        // Only the menu-bar copy gets the shortcut, so each key belongs to a single action.
        if (!popup && !info.keys.isEmpty())
            a->setShortcut(info.keys);
        m_taskActions.emplace_back(a, int(info.command));
        // The command is captured by value, so the handler does not depend on the loop's
        // reference.
        connect(a, &QAction::triggered, this, [this, command = info.command] {
            switch (command) {
            case cmdNew:
                NewDownloadTask(false);
                break;
            case cmdEdit:
                pmiEditClick();
                break;
            case cmdDelete:
                m_formScheduler->btnDeleteClick();
                break;
            case cmdRun:
                m_formScheduler->btnRunClick();
                break;
            case cmdStop:
                m_formScheduler->btnStopClick();
                break;
            case cmdSchedule:
                // Calls the callback set in buildTaskMenu, which therefore has to be assigned
                // before a click can arrive.
                m_formScheduler->OnSchedule();
                break;
            case cmdUnschedule:
                m_taskList->pmiUnscheduleClick();
                break;
            case cmdExplore:
                // Without a selected task the window stays on its present page, since there would
                // be nothing to explore.
                if (TMVTask *task = m_taskList->SelectedTask()) {
                    m_taskList->ExploreTask(task);
                    ShowPage(Page::Explore);
                }
                break;
            default:
                break;
            }
            // A command may have changed the selection or the run state, so the enabled items are
            // worked out again after each one.
            m_formScheduler->UpdateCommands();
        });
    }
    QMenu *copy = menu->addMenu(QStringLiteral("&Copy"));
    QAction *url = copy->addAction(QStringLiteral("Start Page URL"));
    QAction *local = copy->addAction(QStringLiteral("Start Page URL (local)"));
    m_taskActions.emplace_back(url, int(cmdCopyURL));
    m_taskActions.emplace_back(local, int(cmdCopyLocal));
    connect(url, &QAction::triggered, this, [this] { m_taskList->CopyStartURL(); });
    connect(local, &QAction::triggered, this, [this] { m_taskList->CopyStartURLLocal(); });

    // Browse: the downloaded copy or the site itself, in a browser program or the Browse page.
    QMenu *browse = menu->addMenu(QStringLiteral("&Browse"));
    const QString suffix = popup ? QStringLiteral("Pop") : QString();
    const std::pair<const char *, bool> places[] = {{"&Offline", false}, {"On &Internet", true}};
    // Two places with three targets each give six actions. The name is put together from target,
    // place and suffix: Internet Explorer under "On Internet" is pmiBrowseIEOnlinePop in the
    // pop-up and pmiBrowseIEOnline in the menu bar.
    for (const auto &[caption, online] : places) {
        QMenu *sub = browse->addMenu(QLatin1String(caption));
        const std::tuple<const char *, const char *, Command, TaskBrowse> targets[] = {
            {"pmiBrowseIE", "&Internet Explorer...", cmdBrowseIE, TaskBrowse::InternetExplorer},
            {"pmiBrowseNetscape", "&Netscape Navigator...", cmdBrowseNetscape, TaskBrowse::NetscapeNavigator},
            {"pmiBrowseIntegrated", "Integrated &Browser", cmdBrowseIntegrated, TaskBrowse::Integrated}};
        for (const auto &[name, text, command, target] : targets) {
            QAction *a = sub->addAction(QLatin1String(text));
            a->setObjectName(QLatin1String(name) + (online ? QStringLiteral("Online") : QStringLiteral("Offline"))
                             + suffix);
            m_taskActions.emplace_back(a, int(command));
            // Structured bindings cannot be captured by name in C++17, so the target and the place
            // are copied into captures of their own.
            connect(a, &QAction::triggered, this, [this, t = target, o = online] {
                pmiBrowseClick(t, o);
                m_formScheduler->UpdateCommands();
            });
        }
    }
    // Error Report exists in the pop-up only, so its object name needs no suffix.
    if (popup) {
        QAction *report = browse->addAction(QStringLiteral("Error Report"));
        report->setObjectName(QStringLiteral("pmiErrorReport"));
        m_taskActions.emplace_back(report, int(cmdErrorReport));
        connect(report, &QAction::triggered, this, [this] {
            const mv::Result<std::string> done = m_taskList->ErrorReport();
            if (!done)
                UI().MessageDlg(done.error(), TMsgDlgType::mtError, TMsgDlgButtons::OK);
        });
    }
}

// One answer from the list serves all the actions, so the menu bar and the pop-up cannot disagree.
void TFormMovrel::updateTaskCommands()
{
    const TTaskCommands c = m_taskList->UpdateCommands(m_run->Running());
    for (const auto &[action, command] : m_taskActions)
        action->setEnabled(enabledFor(command, c));
}

// Takes ownership of the task and saves it before listing it, so a task that could not be saved
// never shows up in the list. On failure the user is told and the task is destroyed on return; a
// caller that needs something from it later has to copy that first, as CreateQuickTask does with
// the address.
bool TFormMovrel::AddTask(std::unique_ptr<TMVTask> task)
{
    const mv::Status saved = ::ScheduleQuickTask(*task);
    if (!saved) {
        UI().MessageDlg(saved.error(), TMsgDlgType::mtError, TMsgDlgButtons::OK);
        return false;
    }
    m_taskList->AddTask(std::move(task));
    return true;
}

// A task file that is opened is also run at once. When the list returns no task for the path, only
// the page changes.
void TFormMovrel::OpenTaskFile(const std::string &path)
{
    ShowPage(Page::Tasks);
    if (TMVTask *task = m_taskList->AddTaskFromFile(path))
        RunTask(task);
}

void TFormMovrel::browseOffline()
{
    pmiBrowseClick(TaskBrowse::Default, false);
}

// Works out first what to show, then which viewer shows it. Online, that is the task's address or
// the frame page made for it. Offline, it is a local file: an intranet task has its start page on
// disk, while any other task has its pages in an archive that must be unpacked first.
void TFormMovrel::pmiBrowseClick(TaskBrowse target, bool online)
{
    // Held across the question, whose event loop may relist the tasks.
    const std::shared_ptr<TMVTask> held = m_taskList->Hold(m_taskList->SelectedTask());
    TMVTask *task = held.get();
    if (!task)
        return;
    // Every target but Netscape gets Internet Explorer here. For Integrated this has no effect,
    // and for Default it has none offline, because those cases never read the value.
    const mv::BrowseProgram program =
        target == TaskBrowse::NetscapeNavigator ? mv::BrowseProgram::NetscapeNavigator : mv::BrowseProgram::InternetExplorer;
    if (online) {
        if (target == TaskBrowse::Integrated) {
            showInIntegratedBrowser(QString::fromStdString(task->URL));
            return;
        }
        const std::string page = App().NoAds ? task->URL : mv::explore::WriteFramePage(task->URL);
        const std::string path = mv::installedProgram(program);
        // Either string may be empty, when the browser is not found or no frame page was written,
        // and then nothing is started.
        if (!path.empty() && !page.empty())
            mv::runProgram(path, page);
        return;
    }
    std::string page;
    if (task->IntranetMode) {
        page = TMVTaskList::StartURLLocal(*task);
    } else {
        // This is only the path at which the start page is expected below the Temp folder; the
        // file itself comes from the unpacking further down.
        page = LocalFilePath(App().GetTempFolder(), DirectoryURL(task->URL), task->URL);
        if (!mv::fileExists(task->Destination)) {
            const TModalResult answer =
                UI().MessageDlg("This task has not been run, or its resulting Zip file no longer exists. Run it now?",
                                TMsgDlgType::mtInformation,
                                TMsgDlgButtons::YesNo);
            if (answer == TModalResult::mrYes) {
                // Yes starts the task and ends the command here. The page is not opened when the
                // run finishes, so the user has to choose Browse again.
                RunTask(task);
                return;
            }
        } else if (!m_formZip->OpenArchive(task->Destination) || m_formZip->Page().ExtractAllToTemp() == 2) {
            // The copy lives in the archive: it is unpacked into the Temp folder first.
            return;
        }
    }
    switch (target) {
    case TaskBrowse::Default:
        UI().OpenDocument(page);
        break;
    case TaskBrowse::Integrated:
        // In intranet mode the start page is selected in the intranet tree, which the Browse
        // page follows (a copy outside the tree's folder is shown as it is).
        if (!(task->IntranetMode && ShowIntranetPage(page)))
            showInIntegratedBrowser(QString::fromStdString(page));
        break;
    case TaskBrowse::InternetExplorer:
    case TaskBrowse::NetscapeNavigator:
        if (const std::string path = mv::installedProgram(program); !path.empty())
            mv::runProgram(path, page);
        break;
    }
}

// Without a web view the address goes to the system's own viewer and the window keeps its page.
// Otherwise the follow timer is stopped after ShowPage, which also covers a timer started by the
// change of page, and before the address is shown, so a late timeout cannot replace it.
void TFormMovrel::showInIntegratedBrowser(const QString &address)
{
    if (!m_webView) {
        UI().OpenDocument(address.toStdString());
        return;
    }
    ShowPage(Page::Browse);
    // What the page shows for the selection gives way to the address.
    m_followTimer.stop();
    EnsureBrowser()->ShowInBrowser(address);
}

// The way to run a task that is not started by the Run command, such as one from a task file, the
// status page or the Browse question. The commands are updated directly afterwards, so Run and
// Stop match the new state.
void TFormMovrel::RunTask(TMVTask *task)
{
    m_taskList->RunTask(task);
    m_formScheduler->UpdateCommands();
}
