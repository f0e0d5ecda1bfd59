// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The task list: its views (a category, or the active tasks), the task objects behind the rows,
// the row values and the scheduler's checks. The commands are in MVScheduler_commands.cpp.
#include "scheduling/MVScheduler.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/MVStatus.h"
#include "core/MVURL.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "engine/MVDownloader.h"
#include "platform/MVFiles.h"
#include "platform/MVTrash.h"
#include "platform/MVText.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVSchedule.h"

namespace mv
{

// A category becomes a single folder under TasksFolder, so names that would lead elsewhere are
// refused: "." and "..", and names holding a separator, such as "News/2024". An empty name is
// refused as well.
bool isValidCategoryName(const std::string &name)
{
    // The null character needs a search of its own, because the list of forbidden characters is a
    // C string and ends at its first null.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:*?\"<>|") == std::string::npos
           && name.find('\0') == std::string::npos;
}

bool moveToTrash(const std::string &path)
{
    return moveFileToTrash(path).ok();
}

} // namespace mv

namespace
{

constexpr const char *DefaultCategory = "General";

// Names that compareText holds equal are ordered by their plain string comparison, so the sorted
// result does not depend on the order in which the folders were read.
bool sortedBefore(const std::string &a, const std::string &b)
{
    const int c = mv::compareText(a, b);
    return c != 0 ? c < 0 : a < b;
}

// The result ends in "/", so a file name can be appended directly, as ShowCategory does. Empty
// text stands for the default category.
std::string categoryFolderOf(const std::string &text)
{
    return App().TasksFolder + (text.empty() ? std::string(DefaultCategory) : text) + "/";
}

} // namespace

TMVTaskList::TMVTaskList() = default;

void TMVTaskList::SetRunControl(TMVRunControl *runControl)
{
    // The old connection goes first. Otherwise the destruction of an earlier run control would
    // clear the pointer to the new one.
    disconnect(m_runControlGone);
    m_runControl = runControl;
    if (runControl)
        m_runControlGone = connect(runControl, &QObject::destroyed, this, [this] { m_runControl = nullptr; });
}

TMVTaskList::~TMVTaskList()
{
    // The run of a listed task ends with the list: its object goes away here.
    if (m_runControl) {
        // The run is stopped only when its task belongs to this list; a run of a task owned
        // elsewhere goes on.
        TMVTask *running = m_runControl->RunningTask();
        const auto ours = [this](const TMVTask *t) {
            return std::any_of(m_tasks.begin(), m_tasks.end(), [t](const auto &p) { return p.get() == t; });
        };
        if (running && ours(running))
            m_runControl->StopRun(running);
        if (App().ActiveTask && ours(App().ActiveTask))
            m_runControl->MakeActiveTask(nullptr);
    }
    // Rows hold bare pointers into m_tasks, so they go before the objects. The callbacks are cut
    // next, because a change reported while the tasks are destroyed would call into a list that is
    // itself half gone.
    m_rows.clear();
    for (auto &task : m_tasks) {
        task->OnChanged = nullptr;
        if (!m_runControl)
            task->OnProgress = nullptr; // the status panel went with its run control
    }
    m_tasks.clear(); // each task takes itself out of the active tasks and the current task
}

int TMVTaskList::RowOf(const TMVTask *task) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Task == task)
            return int(i);
    return -1;
}

// Rows outside the list give nullptr, so the -1 that RowOf returns for an unlisted task can be
// passed in directly.
TMVTask *TMVTaskList::TaskAt(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].Task : nullptr;
}

// ---- the task objects ----

TMVTask *TMVTaskList::adopt(std::unique_ptr<TMVTask> task)
{
    // The pointer is taken before the move empties the unique_ptr. It stays valid when m_tasks
    // grows, since only the owning pointers are relocated, not the tasks.
    TMVTask *t = task.get();
    t->OnChanged = [this](TMVTask *changed) { TaskChanged(changed); };
    m_tasks.push_back(std::move(task));
    return t;
}

// Keeps one object per file: a known path returns the existing object as it stands, without
// reading the file again. A new task is adopted only after Load, so OnChanged is not yet set while
// it loads. The list keeps ownership, and the pointer lasts until releaseUnused finds no user for
// it.
TMVTask *TMVTaskList::TaskForFile(const std::string &path)
{
    for (const auto &task : m_tasks)
        if (mv::sameText(task->FileName, path))
            return task.get();
    auto task = std::make_unique<TMVTask>();
    task->FileName = path;
    task->Load();
    TMVTask *t = adopt(std::move(task));
    noteFileState(t);
    return t;
}

// "Download complete" still counts as busy, because the run is then being finished. A null task is
// not busy, so App().ActiveTask can be passed without a check.
bool TMVTaskList::isBusy(const TMVTask *task) const
{
    return task && (task->Status == TaskStatus::Downloading || task->Status == TaskStatus::DownloadComplete);
}

// Names the holders of bare task pointers: the rows, the current task, the run control and the
// active entries. Another place that keeps such a pointer must be added here, or releaseUnused
// will delete the task under it.
bool TMVTaskList::keepsObject(const TMVTask *task) const
{
    if (RowOf(task) >= 0 || App().ActiveTask == task)
        return true;
    if (m_runControl && m_runControl->RunningTask() == task)
        return true;
    for (const auto &entry : App().ActiveTasks)
        if (entry.task == task)
            return true;
    return false;
}

void TMVTaskList::releaseUnused()
{
    // Goes from the back, so that erasing an element leaves the indexes still to be visited
    // unchanged.
    for (size_t i = m_tasks.size(); i-- > 0;) {
        if (keepsObject(m_tasks[i].get()))
            continue;
        // The states are keyed by address. A leftover entry could be taken for that of a later
        // task allocated at the same place.
        m_fileStates.erase(m_tasks[i].get());
        m_tasks[i]->OnChanged = nullptr;
        m_tasks.erase(m_tasks.begin() + std::ptrdiff_t(i));
    }
}

void TMVTaskList::noteFileState(const TMVTask *task)
{
    const QFileInfo info(QString::fromStdString(task->FileName));
    // A missing file is noted with size -1, which keeps it apart from an empty file of size 0.
    m_fileStates[task] = {info.exists() ? info.size() : -1,
                          info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0};
}

// Compares size and modification time with what noteFileState recorded. A file noted with 1200
// bytes and since deleted gives -1 against 1200, so deletion counts as a change; so does a task
// with no recorded state.
bool TMVTaskList::fileChanged(const TMVTask *task) const
{
    const auto it = m_fileStates.find(task);
    const QFileInfo info(QString::fromStdString(task->FileName));
    const FileState now{info.exists() ? info.size() : -1, info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0};
    return it == m_fileStates.end() || it->second.size != now.size || it->second.modified != now.modified;
}

// ---- views ----

void TMVTaskList::rebuild()
{
    // Objects that the active tasks or the engine still use survive the rebuild.
    m_rows.clear();
    // The rows must already be cleared here, since keepsObject counts a row as a use and would
    // keep every task of the old view.
    releaseUnused();
    emit rowsReset();
}

// Adds a row at the end for an unlisted task, or refreshes the existing one and leaves its
// selection alone. Both cases emit rowChanged; for a new row the index equals the former row
// count.
void TMVTaskList::ShowTaskRow(TMVTask *task)
{
    if (!task)
        return;
    int row = RowOf(task);
    if (row < 0) {
        m_rows.push_back(TTaskRow{});
        m_rows.back().Task = task;
        row = int(m_rows.size()) - 1;
    }
    // The reference is taken only after the possible push_back, which may move the rows in memory.
    TTaskRow &r = m_rows[size_t(row)];
    r.Columns = RowColumns(*task);
    r.StateImage = StateImageOf(*task);
    r.Color = RowColorOf(*task);
    emit rowChanged(row);
}

void TMVTaskList::TaskChanged(TMVTask *task)
{
    // Noted even for a task without a row, so that RefreshFromFiles does not take a change already
    // known here for one made by another program.
    noteFileState(task);
    const int row = RowOf(task);
    if (row < 0)
        return;
    ShowTaskRow(task);
    if (m_rows[size_t(row)].Selected && SelectedTask() == task)
        emit commandsChanged();
}

void TMVTaskList::FillCategories()
{
    const std::string kept = CategoryText;
    std::vector<std::string> names;
    const QDir tasks(QString::fromStdString(App().TasksFolder));
    for (const QString &name : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names.push_back(name.toStdString());
    std::sort(names.begin(), names.end(), sortedBefore);
    // Inserted after the sort, so the active tasks' entry stands first whatever the folders are
    // called.
    names.insert(names.begin(), ActiveTasksCategory);
    Categories = std::move(names);
    CategoryText = kept;
}

void TMVTaskList::FormShow()
{
    FillCategories();
    CategoryText = App().LastCategory;
    CategoryFolder = categoryFolderOf(CategoryText);
    // The active entries are attached to their objects before the category is shown. The rebuild
    // then keeps those objects, and the rows share them.
    LoadActiveTasks();
    ShowCategory();
}

// Only a valid folder name is both remembered as the last category and listed. The active tasks'
// view is shown without being remembered, and empty text remembers the default category.
void TMVTaskList::cmbCategoryChange(const std::string &text)
{
    CategoryText = text;
    if (text == ActiveTasksCategory) {
        CategoryFolder = categoryFolderOf(text);
        ShowActiveTasks();
    } else if (text.empty()) {
        CategoryFolder = categoryFolderOf(text);
        App().SetLastCategory(DefaultCategory);
    } else if (!mv::isValidCategoryName(text)) {
        // A typed name that is no folder name lists nothing and is not kept.
        CategoryFolder.clear();
        rebuild();
    } else {
        CategoryFolder = categoryFolderOf(text);
        App().SetLastCategory(text);
        ShowCategory();
    }
}

// First fills the active list with distinct paths, then attaches a task object to each existing
// file. With recover it also repairs what an interrupted session left behind and saves the list if
// entries were dropped; without it, tasks and list file are only read.
void TMVTaskList::LoadActiveTasks(bool recover)
{
    TMVApp &app = App();
    const std::vector<std::string> paths = app.LoadActiveTaskPaths();
    std::vector<TMVApp::ActiveEntry> entries;
    bool listChanged = false;
    for (const std::string &path : paths) {
        const bool twice =
            std::any_of(entries.begin(), entries.end(), [&path](const auto &e) { return mv::sameText(e.path, path); });
        if (twice) {
            listChanged = recover; // one task, one entry
            continue;
        }
        entries.push_back({path, nullptr});
    }
    app.ActiveTasks = entries;
    // The pass goes over the entries as the file listed them: a task that leaves the list on the
    // way (its Save removes it) never makes the pass skip the one behind it.
    for (const TMVApp::ActiveEntry &entry : entries) {
        // The index is looked up afresh for each entry, because earlier erasures and saves shift
        // the positions in the live list.
        int at = app.IndexOfActiveTask(entry.path);
        if (at < 0)
            continue;
        if (!mv::fileExists(entry.path)) {
            if (recover) {
                app.ActiveTasks.erase(app.ActiveTasks.begin() + at);
                listChanged = true;
            }
            continue;
        }
        TMVTask *task = TaskForFile(entry.path);
        app.ActiveTasks[size_t(at)].task = task;
        if (!recover)
            continue; // read as it is: another program may be running these tasks
        const int status = int(task->Status);
        // Relies on the order of the TaskStatus values: everything from Downloading to
        // DownloadComplete is taken as a run that was cut off. Inserting a status between them
        // changes what is recovered.
        if (status >= int(TaskStatus::Downloading) && status <= int(TaskStatus::DownloadComplete)) {
            task->Status = TaskStatus::Incomplete;
            task->Schedule.clear();
            (void)task->Save();
        } else if (task->Status != TaskStatus::Scheduled && task->Status != TaskStatus::Downloading) {
            app.ActiveTasks.erase(app.ActiveTasks.begin() + at);
            listChanged = true;
        }
    }
    if (listChanged)
        app.SaveActiveTasks();
}

void TMVTaskList::ShowActiveTasks()
{
    rebuild();
    // A copy: showing a row never changes the active tasks, but a task read for an entry
    // without object is attached on the way.
    const std::vector<TMVApp::ActiveEntry> entries = App().ActiveTasks;
    for (const TMVApp::ActiveEntry &entry : entries) {
        TMVTask *task = entry.task;
        if (!task) {
            if (!mv::fileExists(entry.path))
                continue;
            task = TaskForFile(entry.path);
            // The loop walks a copy, so the object has to be attached to the live entry, found
            // again by its path. That entry then also keeps the object from being released.
            const int at = App().IndexOfActiveTask(entry.path);
            if (at >= 0)
                App().ActiveTasks[size_t(at)].task = task;
        }
        ShowTaskRow(task);
    }
}

void TMVTaskList::ShowCategory()
{
    // The rebuild comes before the folder check, so an invalid category shows an empty list
    // instead of the previous rows.
    rebuild();
    if (CategoryFolder.empty())
        return;
    const QDir folder(QString::fromStdString(CategoryFolder));
    const QStringList files = folder.entryList({QStringLiteral("*.mvt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        TMVTask *task = TaskForFile(CategoryFolder + file.toStdString());
        // A stopped or finished download waits to be resumed. The current task's "Download
        // Complete" is its run being finished right now, and stays.
        const bool finishing = task->Status == TaskStatus::DownloadComplete && task == App().ActiveTask;
        if (task->Status == TaskStatus::DownloadStopped
            || (task->Status == TaskStatus::DownloadComplete && !finishing)) {
            // Changed before the row is made. TaskChanged ignores a task without a row, and
            // ShowTaskRow below then picks up the new state.
            task->Status = TaskStatus::Incomplete;
            (void)task->Save();
        }
        ShowTaskRow(task);
    }
}

// Takes over what other programs wrote, first newly scheduled tasks and then changed files of
// listed rows. It does nothing while a task is busy, and it alters the active list in memory
// without saving it here.
void TMVTaskList::RefreshFromFiles()
{
    if (AnyTaskBusy())
        return;
    TMVApp &app = App();
    // Tasks that another program scheduled since the list was read.
    for (const std::string &path : app.LoadActiveTaskPaths()) {
        if (app.IndexOfActiveTask(path) >= 0 || !mv::fileExists(path))
            continue;
        TMVTask *task = TaskForFile(path);
        // A task that TaskForFile has just read matches its noted state, so this reloads only an
        // object that was already held and has gone stale.
        if (fileChanged(task)) {
            task->Load();
            noteFileState(task);
        }
        if (task->Status != TaskStatus::Scheduled)
            continue;
        app.ActiveTasks.push_back({path, task});
        if (CategoryText == ActiveTasksCategory)
            ShowTaskRow(task);
    }
    // Listed idle tasks whose files another program changed (unscheduled, rescheduled, deleted).
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        TMVTask *task = m_rows[size_t(row)].Task;
        if (isBusy(task) || task == app.ActiveTask || !fileChanged(task))
            continue;
        const int at = app.IndexOfActiveTask(task->FileName);
        if (!mv::fileExists(task->FileName)) {
            if (at >= 0)
                app.ActiveTasks.erase(app.ActiveTasks.begin() + at);
            removeRow(row);
            continue;
        }
        task->Load();
        noteFileState(task);
        // Downloading counts as active too, since the file may describe a run that another program
        // is making.
        const bool active = task->Status == TaskStatus::Scheduled || task->Status == TaskStatus::Downloading;
        if (active && at < 0)
            app.ActiveTasks.push_back({task->FileName, task});
        else if (!active && at >= 0)
            app.ActiveTasks.erase(app.ActiveTasks.begin() + at);
        ShowTaskRow(task);
    }
    // Comes last, when rows and active entries are settled. It frees the tasks of deleted files
    // and those read above that proved not to be scheduled.
    releaseUnused();
}

void TMVTaskList::removeRow(int row)
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return;
    m_rows.erase(m_rows.begin() + row);
    emit rowRemoved(row);
}

// ---- selection ----

void TMVTaskList::SetSelected(int row, bool selected)
{
    // An unchanged state emits nothing, so a view that reports back the selection it was just
    // given causes no further signal.
    if (row < 0 || size_t(row) >= m_rows.size() || m_rows[size_t(row)].Selected == selected)
        return;
    m_rows[size_t(row)].Selected = selected;
    emit commandsChanged();
}

// A null or unlisted task matches no row and so clears the selection.
void TMVTaskList::SelectOnly(const TMVTask *task)
{
    for (TTaskRow &row : m_rows)
        row.Selected = row.Task == task;
    emit commandsChanged();
}

TMVTask *TMVTaskList::SelectedTask() const
{
    for (const TTaskRow &row : m_rows)
        if (row.Selected)
            return row.Task;
    return nullptr;
}

std::vector<TMVTask *> TMVTaskList::SelectedTasks() const
{
    std::vector<TMVTask *> tasks;
    for (const TTaskRow &row : m_rows)
        if (row.Selected)
            tasks.push_back(row.Task);
    return tasks;
}

// ---- the scheduler's checks ----

TMVTask *TMVTaskList::FindDueTask(TDateTime now) const
{
    // Looks only at the rows of the current view and takes the first due one, not the earliest. At
    // 10:00, a task due since 9:00 in row 2 goes before one due since 8:00 in row 5.
    for (const TTaskRow &row : m_rows)
        if (mv::isDue(*row.Task, now))
            return row.Task;
    return nullptr;
}

TMVTask *TMVTaskList::FindDueTask() const
{
    return FindDueTask(TDateTime::Now());
}

bool TMVTaskList::AnyTaskBusy() const
{
    for (const TTaskRow &row : m_rows)
        if (isBusy(row.Task))
            return true;
    // The current task may belong to a category that is not shown, so it is checked apart from the
    // rows.
    return isBusy(App().ActiveTask);
}

TMVTask *TMVTaskList::FindBusyTask(const TMVTask *after) const
{
    // The search starts behind the given task: row 3 gives 4. A task without a row gives -1 + 1 =
    // 0 and so starts at the top, as nullptr does.
    const int from = after ? RowOf(after) + 1 : 0;
    for (size_t i = size_t(std::max(from, 0)); i < m_rows.size(); ++i)
        if (isBusy(m_rows[i].Task))
            return m_rows[i].Task;
    if (from <= 0 && isBusy(App().ActiveTask))
        return App().ActiveTask;
    return nullptr;
}

// ---- row values ----

std::array<std::string, 12> TMVTaskList::RowColumns(const TMVTask &task)
{
    // The order of these values is the column order of the list. Counts read saved/total, such as
    // "3/10"; page and resource errors are added into one figure, and dateTimeText leaves an unset
    // date blank.
    return {
        task.Name,
        task.StartPageTitle,
        // A run that brought nothing says why beside its state.
        task.Status == TaskStatus::Incomplete && !task.LastError.empty()
            ? TMVTask::StatusText(task.Status) + " - " + task.LastError
            : TMVTask::StatusText(task.Status),
        task.Schedule,
        mv::dateTimeText(task.LastRun),
        mv::dateTimeText(task.NextRun),
        std::to_string(task.PagesSaved) + "/" + std::to_string(task.TotalPages),
        std::to_string(task.ResourcesSaved) + "/" + std::to_string(task.TotalResources),
        std::to_string(task.PageErrors + task.ResourceErrors),
        task.URL,
        task.Destination, // paths are shown as this platform writes them
        task.Profile.Name,
    };
}

// StateImageHint gives the texts for these same numbers, so the two must be changed together.
int TMVTaskList::StateImageOf(const TMVTask &task)
{
    if (task.Status == TaskStatus::Downloading)
        return 1;
    return task.Status == TaskStatus::Scheduled ? 2 : 0;
}

// Blue is in the high byte and red in the low one: 0x800000 is navy, and would be maroon if read
// as red, green, blue. The second test relies on the order of the TaskStatus values.
uint32_t TMVTaskList::RowColorOf(const TMVTask &task)
{
    if (task.Status == TaskStatus::Downloading)
        return 0x008080; // olive
    if (int(task.Status) > int(TaskStatus::Incomplete))
        return 0x800000; // navy
    return 0x808080;     // grey
}

std::string TMVTaskList::StateImageHint(int stateImage)
{
    switch (stateImage) {
    case 1:
        return "Stop";
    case 2:
        return "Scheduled";
    default:
        return "Run";
    }
}

// The saved counts include the errors, which are therefore subtracted: 12 pages saved with 2
// errors show as 10 downloaded and 2 not found. Without an elapsed time the counts are left out.
std::string TMVTaskList::TaskHint(const TMVTask &task)
{
    std::string hint = "Task Name: " + task.Name + "\nURL: " + task.URL + "\nDestination: " + task.Destination;
    if (task.Elapsed.IsZero())
        return hint;
    return hint + "\n\n\nElapsed Time: " + ElapsedText(task.Elapsed.Value) + "\n\nPages:\n    "
           + std::to_string(task.PagesSaved - task.PageErrors) + " downloaded\n    " + std::to_string(task.PageErrors)
           + " not found\n\nResources:\n    " + std::to_string(task.ResourcesSaved - task.ResourceErrors)
           + " downloaded\n    " + std::to_string(task.ResourceErrors) + " not found";
}

std::string TMVTaskList::StartURLLocal(const TMVTask &task)
{
    // The delimiter is completed first, so a destination written with or without it leads to the
    // same path.
    return LocalFilePath(mv::includeTrailingPathDelimiter(task.Destination), DirectoryURL(task.URL), task.URL);
}
