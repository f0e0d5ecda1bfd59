// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The task-list subcommands, on the same task list, schedules, marks and error report as the
// desktop program's Tasks and Explore pages. The scheduler subcommand is in
// MVCliTasks_scheduler.cpp.
#include "cli/MVCliTasks.h"

#include <iostream>
#include <map>
#include <optional>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTime>

#include "cli/MVCliConsole.h"
#include "cli/MVCliOptions.h"
#include "cli/MVCliTasks_shared.h"
#include "core/MVUrlList.h"
#include "core/TMVApp.h"
#include "core/TMVQItem.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "scheduling/MVErrorReport.h"
#include "scheduling/MVExplore.h"
#include "scheduling/MVSchedule.h"
#include "scheduling/MVScheduler.h"

namespace mv::cli
{

namespace
{

// Carries out the task-list subcommands, each a function from the argument list to an exit status.
// findTaskCommand gives the caller runTaskCommand, which looks the command word up in
// taskCommandTable and turns an exception into a message. The commands here parse their arguments
// first and then open a TaskSession, which holds the task list and the console and finds the task;
// those that go through onTask share this opening. Tables are printed through tsv, one line per
// row. Bad arguments end in badArguments, while requests that cannot be met mostly end in
// session.refuse.
std::string tsv(const std::vector<std::string> &cells)
{
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += '\t';
        // A cell never breaks the table: tabs and line breaks inside it become blanks.
        for (char c : cells[i])
            line += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    }
    return line;
}

// Prints the rows the task list holds after switching it to the wanted category, so rows and
// columns are the list's own and nothing is read from task files here.
int commandTasks(const std::vector<std::string> &args)
{
    auto parsed = parseTaskArgs(args, {{"--active", 0}}, 0, 1);
    if (!parsed)
        return badArguments(parsed.error());
    const TaskArgs &a = parsed.value();
    TaskSession session(a);
    TMVTaskList &list = session.list;
    if (a.has("--active")) {
        if (!a.positional.empty())
            return badArguments("tasks takes a category or --active, not both");
        list.cmbCategoryChange(ActiveTasksCategory);
    } else {
        const std::string category = a.positional.empty() ? App().LastCategory : a.positional[0];
        // The name is checked before it is joined to the tasks folder to form a path. Only a typed
        // category must also have a folder; the stored last category goes on to the list without
        // that test.
        if (!mv::isValidCategoryName(category))
            return badArguments("not a category name: " + category);
        // A mistyped name would otherwise become the last category, listing nothing.
        if (!a.positional.empty() && !mv::directoryExists(App().TasksFolder + category)) {
            const QStringList names = QDir(QString::fromStdString(App().TasksFolder))
                                          .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            return session.refuse("no such category: " + category + " (the categories are: "
                                  + (names.isEmpty() ? std::string("none yet")
                                                     : names.join(QStringLiteral(", ")).toStdString())
                                  + ")");
        }
        list.cmbCategoryChange(category);
    }
    // The header is printed even when the category has no rows, so the first line of the output is
    // the column names in any case that gets this far.
    std::vector<std::string> header(TaskListColumns.begin(), TaskListColumns.end());
    session.ui.print(tsv(header));
    for (const TTaskRow &row : list.Rows())
        session.ui.print(tsv(std::vector<std::string>(row.Columns.begin(), row.Columns.end())));
    return ExitCompleted;
}

// Tries the form with seconds first and then the one without, where the seconds become 0.
// "7:05:30" matches the first; "7:05" fails it, matches the second and gives 07:05:00. An hour of
// 24 fits neither and gives nullopt.
std::optional<TDateTime> parseClock(const std::string &text)
{
    const QTime t = QTime::fromString(QString::fromStdString(text), QStringLiteral("H:mm:ss"));
    const QTime short_ = QTime::fromString(QString::fromStdString(text), QStringLiteral("H:mm"));
    const QTime time = t.isValid() ? t : short_;
    if (!time.isValid())
        return std::nullopt;
    return TDateTime::EncodeTime(time.hour(), time.minute(), time.second());
}

// Splits at the first blank: the date stands before it, the clock after it, and further blanks
// before the clock are trimmed. A date alone has no blank and gives nullopt, as does a leading
// blank, which leaves the date part empty. The sum of date and time is one moment, which
// fillScheduleDialog takes apart again with dateOf and timeOf.
std::optional<TDateTime> parseMoment(const std::string &text)
{
    const size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return std::nullopt;
    const QDate date = QDate::fromString(QString::fromStdString(text.substr(0, blank)), QStringLiteral("yyyy-MM-dd"));
    const std::optional<TDateTime> time = parseClock(mv::trim(text.substr(blank + 1)));
    if (!date.isValid() || !time)
        return std::nullopt;
    return TDateTime::EncodeDate(date.year(), date.month(), date.day()) + *time;
}

// Digits only, so a sign, a blank, a decimal point or an empty text fails. The size of the number
// is not judged: "0" and a very long run of digits both pass.
bool isCount(const std::string &text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Fills the schedule dialog from the options; an error message when they say no schedule.
std::string fillScheduleDialog(const TaskArgs &a, TdlgScheduleModel &dlg, TDateTime now)
{
    // Each option present counts as 1. None at all gives 0, --at together with --daily gives 2,
    // and only a sum of 1 goes on, so the last else below can take --weekly for granted.
    const int kinds = a.has("--at") + a.has("--every") + a.has("--daily") + a.has("--weekly");
    if (kinds != 1)
        return "schedule takes one of --at, --every, --daily, --weekly";
    if (a.has("--at")) {
        const auto moment = parseMoment(a.value("--at"));
        if (!moment)
            return "--at takes \"YYYY-MM-DD HH:MM[:SS]\": " + a.value("--at");
        dlg.dtAtDate = mv::dateOf(*moment);
        dlg.dtAtTime = mv::timeOf(*moment);
        // Each branch sets its dialog fields first and then calls the matching Change method, with
        // the caller's now and not a fresh reading of the clock.
        dlg.AtChange(now);
    } else if (a.has("--every")) {
        const std::vector<std::string> &hm = a.values("--every");
        // Reading hm[0] and hm[1] relies on commandSchedule declaring --every with two values. The
        // texts are handed to the dialog unconverted, as if typed into its fields.
        if (!isCount(hm[0]) || !isCount(hm[1]))
            return "--every takes two counts, hours and minutes: " + hm[0] + " " + hm[1];
        dlg.edHours = hm[0];
        dlg.edMins = hm[1];
        dlg.EveryChange(now);
    } else if (a.has("--daily")) {
        const auto time = parseClock(a.value("--daily"));
        if (!time)
            return "--daily takes HH:MM:SS: " + a.value("--daily");
        dlg.dtDailyAt = *time;
        dlg.DailyChange(now);
    } else {
        const std::vector<std::string> &dt = a.values("--weekly");
        for (const std::string &day : mv::splitCommaText(dt[0])) {
            // d stops at the index of the matching day name; reaching the size of WeekDayNames
            // means that no name matched. The same index picks the check box, so cbDays has to
            // follow the order of WeekDayNames. A day given twice just sets its box again.
            size_t d = 0;
            while (d < mv::WeekDayNames.size() && !mv::sameText(day, mv::WeekDayNames[d]))
                ++d;
            if (d == mv::WeekDayNames.size())
                return "--weekly takes days such as Mon,Thu: " + dt[0];
            dlg.cbDays[d] = true;
        }
        const auto time = parseClock(dt[1]);
        if (!time)
            return "--weekly takes days and HH:MM:SS: " + dt[1];
        dlg.dtWeeklyAt = *time;
        dlg.WeeklyChange(now);
    }
    // Empty means success. On an error the dialog may be half filled, for example with some days
    // set before a bad one, so the caller must drop it.
    return {};
}

// The common start of a command on one task: its arguments, the task list, the task named by
// the first word; then `body` does the rest.
template <class F>
int onTask(const std::vector<std::string> &args,
           const std::map<std::string, int> &known,
           int minPositional,
           int maxPositional,
           F &&body)
{
    // The overload called here is declared further down. It is found when the template is
    // instantiated, through the type of the lambda passed as body, which belongs to this
    // namespace; a body of an unrelated type would not lead the compiler to it.
    return onTask(args, known, minPositional, maxPositional, false, std::forward<F>(body));
}

// Parses, opens the session, finds the task, then runs body, whose result becomes the exit status.
// minPositional must be at least 1, because positional[0] is read as the task without a further
// check. The session and the parsed arguments are locals here, so body must not keep the
// references it gets beyond its return.
template <class F>
int onTask(const std::vector<std::string> &args,
           const std::map<std::string, int> &known,
           int minPositional,
           int maxPositional,
           bool askOnTerminal,
           F &&body)
{
    auto parsed = parseTaskArgs(args, known, minPositional, maxPositional);
    if (!parsed)
        return badArguments(parsed.error());
    TaskSession session(parsed.value(), askOnTerminal);
    TMVTask *task = session.task(parsed.value().positional[0]);
    if (!task)
        return ExitCannotRun; // the session said there is no such task
    return body(session, task, parsed.value());
}

int commandSchedule(const std::vector<std::string> &args)
{
    return onTask(args,
                  {{"--at", 1}, {"--every", 2}, {"--daily", 1}, {"--weekly", 2}},
                  1,
                  1,
                  [&](TaskSession &session, TMVTask *task, [[maybe_unused]] const TaskArgs &a) -> int {
                      // Read once, so that FormShow and the option's Change method work from the
                      // same moment.
                      const TDateTime now = TDateTime::Now();
                      TdlgScheduleModel dlg;
                      dlg.FormShow(now);
                      if (const std::string error = fillScheduleDialog(a, dlg, now); !error.empty())
                          return badArguments(error);
                      // A dialog that does not accept its values ends the command here, before the
                      // task is given a schedule.
                      if (!dlg.btnOKClick())
                          return ExitBadArguments;
                      if (!session.list.Schedule(task, dlg))
                          return session.refuse("the task " + task->Name + " is downloading: stop it first");
                      // Schedule and NextRun are read back from the task after the list has
                      // applied the dialog, so the line shows what was stored in it and not what
                      // was typed.
                      session.ui.print(task->Name + ": " + task->Schedule + "; next run "
                                       + mv::dateTimeText(task->NextRun));
                      return ExitCompleted;
                  });
}

int commandUnschedule(const std::vector<std::string> &args)
{
    return onTask(args, {}, 1, 1, [&](TaskSession &session, TMVTask *task, [[maybe_unused]] const TaskArgs &a) -> int {
        session.list.Unschedule(task);
        // The outcome is read from the task's status afterwards, as the call itself reports
        // nothing that is used here.
        if (task->Status != TaskStatus::Unscheduled)
            return session.refuse("the task " + task->Name + " is downloading: stop it first");
        session.ui.print(task->Name + ": " + TMVTask::StatusText(task->Status));
        return ExitCompleted;
    });
}

// Names are tried before numbers. Both ways run from 0 to Zipped inclusive and so count on Zipped
// being the last state; a state added after it would be found by neither. "-1" parses as a number
// but is out of range and gives nullopt.
std::optional<int> stateOfWord(const std::string &word)
{
    for (int s = 0; s <= int(QItemState::Zipped); ++s)
        if (mv::sameText(word, StateText(QItemState(s))))
            return s;
    int64_t n = 0;
    if (mv::tryParseInt64(word, n) && n >= 0 && n <= int(QItemState::Zipped))
        return int(n);
    return std::nullopt;
}

std::string markColumn(const TMVQItem *item)
{
    // Indexed by what MarkImageIndex returns, so the order must match it. 4 prints "error" and 0
    // leaves the cell empty; an index outside 0 to 5 is printed as a number, so 6 gives "6".
    static const char *const images[] = {"", "download", "map", "update", "error", "done"};
    const int image = mv::explore::MarkImageIndex(item);
    return image >= 0 && image < 6 ? images[image] : std::to_string(image);
}

int commandUrls(const std::vector<std::string> &args)
{
    auto parsed = parseTaskArgs(args, {{"--state", 1}, {"--mark", 1}}, 1, 1);
    if (!parsed)
        return badArguments(parsed.error());
    const TaskArgs &a = parsed.value();
    // An empty optional means that this filter was not given. When both are given, a URL has to
    // pass both.
    std::optional<int> state, mark;
    if (a.has("--state") && !(state = stateOfWord(a.value("--state"))))
        return badArguments("--state takes a state such as Error, Saved or None (or its number): "
                            + a.value("--state"));
    if (a.has("--mark")) {
        const int m = mv::explore::markOfWord(a.value("--mark"));
        if (m < 0)
            return badArguments("--mark takes none, download, map or update: " + a.value("--mark"));
        mark = m;
    }
    TaskSession session(a);
    TMVTask *task = session.task(a.positional[0]);
    if (!task)
        return ExitCannotRun; // the session said there is no such task
    // These ten headings and the ten cells printed in the loop below must stay in the same order.
    session.ui.print(tsv(
        {"Mark", "Status", "Title", "URL", "Type", "Size", "Last Modified", "Download Result", "Level", "Referrer"}));
    // The header is already out at this point, so a task that never ran gives a table without rows
    // and a successful exit. Both the file and the list in memory have to be missing for that.
    if (!mv::fileExists(task->DwnFile()) && task->UrlList.Empty())
        return ExitCompleted; // never run: no URLs yet
    // Has to come before the loop, which takes the items by index.
    mv::explore::ensureItems(task);
    for (size_t k = 0; k < task->UrlList.ItemCount(); ++k) {
        TMVQItem *item = task->UrlList.ItemAt(k);
        // The filters need only the state and the mark, so they are applied before LoadFields and
        // a URL that is filtered out has no fields loaded. An index without an item is passed
        // over.
        if (!item || (state && int(item->State()) != *state) || (mark && int(item->Mark()) != *mark))
            continue;
        LoadFields(item);
        session.ui.print(tsv({markColumn(item),
                              StateText(item),
                              item->Title(),
                              item->URL(),
                              item->FileType(),
                              std::to_string(item->Size),
                              item->LastModified(),
                              item->DownloadResult(),
                              std::to_string(item->Level),
                              item->Referrer()}));
        // Pairs with the LoadFields above. The item's texts are read only between the two calls,
        // and releasing inside the loop avoids piling up the fields of a long list.
        ReleaseFields(item);
    }
    return ExitCompleted;
}

std::optional<mv::explore::MarkCommand> markCommandOf(const std::string &what, const TaskArgs &a, bool selected)
{
    using C = mv::explore::MarkCommand;
    const bool all = a.has("--all"), errors = a.has("--errors"), unmarkedOnly = a.has("--unmarked");
    // Exactly one target must be named, where selected says that URLs were given. --all with a URL
    // adds up to 2 and no target to 0, and both give nullopt, so a bare "mark TASK download" never
    // marks everything by default.
    if (all + errors + unmarkedOnly + selected != 1)
        return std::nullopt;
    // With exactly one target set, the last choice can only mean that URLs were given.
    if (what == "download")
        return all            ? C::DownloadAll
               : errors       ? C::DownloadAllErrors
               : unmarkedOnly ? C::DownloadAllUnmarked
                              : C::DownloadSelected;
    // From here on the target is either --all or a list of URLs, which is why the commands below
    // test all alone.
    if (errors || unmarkedOnly)
        return std::nullopt; // only download has these
    if (what == "update")
        return all ? C::UpdateAll : C::UpdateSelected;
    if (what == "map")
        return all ? C::MapAll : C::MapSelected;
    if (what == "unmark")
        return all ? C::UnmarkAll : C::UnmarkSelected;
    return std::nullopt;
}

int commandMark(const std::vector<std::string> &args)
{
    // The task and the action are required; the -1 leaves the number of URLs after them open.
    auto parsed = parseTaskArgs(args, {{"--all", 0}, {"--errors", 0}, {"--unmarked", 0}}, 2, -1);
    if (!parsed)
        return badArguments(parsed.error());
    const TaskArgs &a = parsed.value();
    const std::string what = mv::lowerCase(a.positional[1]);
    const std::vector<std::string> urls(a.positional.begin() + 2, a.positional.end());
    // Settled before the session is opened, so a wrong combination is reported without the task
    // list being touched.
    const auto command = markCommandOf(what, a, !urls.empty());
    if (!command)
        return badArguments("mark TASK download|update|map|unmark takes --all, URLs, or (download only) --errors "
                            "or --unmarked");
    TaskSession session(a);
    TMVTask *task = session.task(a.positional[0]);
    if (!task)
        return ExitCannotRun; // the session said there is no such task
    // Needs the list file itself, whereas commandUrls takes a task without one as an empty table.
    if (!mv::fileExists(task->DwnFile()))
        return session.refuse("the task " + task->Name + " has no URL list yet: run it first");
    mv::explore::ensureItems(task);
    // All URLs are looked up before any mark is set, so one unknown URL stops the command with the
    // earlier ones still unmarked. The list stays empty for --all, --errors and --unmarked, where
    // the command itself names the target.
    std::vector<TMVQItem *> items;
    for (const std::string &url : urls) {
        TMVQItem *item = mv::explore::findItem(task, url);
        if (!item)
            return badArguments("the task " + task->Name + " has no URL " + url); // nothing is changed
        items.push_back(item);
    }
    const int changed = mv::explore::Mark(task, *command, items);
    session.ui.print(task->Name + ": " + std::to_string(changed) + " URLs changed");
    return ExitCompleted;
}

int commandReport(const std::vector<std::string> &args)
{
    return onTask(
        args,
        {{"--open", 0}},
        1,
        1,
        [&](TaskSession &session, TMVTask *task, [[maybe_unused]] const TaskArgs &a) -> int {
            // The result holds the path of the report or, on failure, the text to refuse with.
            const mv::Result<std::string> report = ErrorReport(task);
            if (!report)
                return session.refuse(report.error());
            session.ui.print(report.value());
            // A viewer that cannot be started gives only a note: the report is written by then and
            // its path printed, so the command still counts as completed. startDetached does not
            // wait for the viewer to end.
            if (a.has("--open")
                && !QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(report.value())}))
                session.ui.note("cannot open " + report.value() + " (xdg-open is missing)");
            return ExitCompleted;
        });
}

int commandDelete(const std::vector<std::string> &args)
{
    // The true asks for a session that may put questions on the terminal; the other commands on
    // one task go through the overload that passes false.
    return onTask(
        args, {}, 1, 1, true, [&](TaskSession &session, TMVTask *task, [[maybe_unused]] const TaskArgs &a) -> int {
            // Copied because the task may be gone after the deletion, when both messages below
            // still need its name.
            const std::string name = task->Name;
            // The delete action takes no task and works on the list's selection, so the selection
            // must first be narrowed to this one task. It returns a count, and anything but 1 is
            // reported as not deleted.
            session.list.SelectOnly(task);
            if (session.list.pmiDeleteClick() != 1)
                return session.refuse("the task " + name + " was not deleted");
            session.ui.print(name + ": deleted (its files are in the trash)");
            return ExitCompleted;
        });
}

int commandRename(const std::vector<std::string> &args)
{
    return onTask(args, {}, 2, 2, [&](TaskSession &session, TMVTask *task, [[maybe_unused]] const TaskArgs &a) -> int {
        if (!session.list.Rename(task, a.positional[1]))
            return ExitCannotRun; // the rename said why
        // Read after the rename, so the line shows the task's name and file as they are now.
        session.ui.print(task->Name + ": " + task->FileName);
        return ExitCompleted;
    });
}

int commandCopyUrl(const std::vector<std::string> &args)
{
    return onTask(args,
                  {{"--local", 0}},
                  1,
                  1,
                  [&](TaskSession &session, TMVTask *task, [[maybe_unused]] const TaskArgs &a) -> int {
                      if (!a.has("--local")) {
                          session.ui.print(task->URL);
                          return ExitCompleted;
                      }
                      // Only the local page depends on how the task stores its files. Without
                      // --local the address is printed above, before this test, for a task of
                      // either kind.
                      if (!task->IntranetMode)
                          return session.refuse("the task " + task->Name
                                                + " keeps its pages in a Zip archive: it has no local start page");
                      session.ui.print(TMVTaskList::StartURLLocal(*task));
                      return ExitCompleted;
                  });
}

} // namespace

// A name ending in ".mvt", in any letter case, is taken as a file path and made absolute from the
// current folder. Anything else is looked for below the tasks folder. The result is a path and no
// proof that the file exists, so the caller has to check.
std::string resolveTaskFile(const std::string &task)
{
    const std::string tasks = App().TasksFolder;
    if (mv::endsWith(mv::lowerCase(task), ".mvt"))
        return QFileInfo(QString::fromStdString(task)).absoluteFilePath().toStdString();
    // The last slash divides the text: "General/site" gives category "General" and name "site",
    // while "site" alone goes to the last category.
    const size_t slash = task.rfind('/');
    const std::string category = slash == std::string::npos ? App().LastCategory : task.substr(0, slash);
    const std::string name = slash == std::string::npos ? task : task.substr(slash + 1);
    // Both parts must be usable as names before they are joined into a path below the tasks
    // folder. Otherwise the text is treated as an ordinary path, with no ".mvt" added.
    if (!mv::isValidCategoryName(category) || !mv::isValidCategoryName(name))
        return QFileInfo(QString::fromStdString(task)).absoluteFilePath().toStdString();
    const std::string path = tasks + category + "/" + name + ".mvt";
    if (mv::fileExists(path))
        return path;
    // The file name follows the task name, but letter case may differ.
    const QDir folder(QString::fromStdString(tasks + category));
    // Reached only when the exact name is missing, so an exact match wins over one that differs in
    // case. QDir's name filter ignores case by default, so "Site.MVT" is found for "site" too.
    // With several such files the first in QDir's order is taken.
    for (const QString &file : folder.entryList({QStringLiteral("*.mvt")}, QDir::Files))
        if (mv::sameText(file.toStdString(), name + ".mvt"))
            return tasks + category + "/" + file.toStdString();
    return path;
}

namespace
{

// Built on the first call and shared afterwards. findTaskCommand tests for a name here and
// runTaskCommand calls it, so a new command needs an entry in this table and, to be seen by users,
// its lines in taskCommandsHelp.
const std::map<std::string, TaskCommand> &taskCommandTable()
{
    static const std::map<std::string, TaskCommand> commands = {
        {"tasks", commandTasks},
        {"schedule", commandSchedule},
        {"unschedule", commandUnschedule},
        {"scheduler", commandScheduler},
        {"urls", commandUrls},
        {"mark", commandMark},
        {"report", commandReport},
        {"delete", commandDelete},
        {"rename", commandRename},
        {"copy-url", commandCopyUrl},
    };
    return commands;
}

int runTaskCommand(const std::vector<std::string> &args)
{
    try {
        // at() would throw for an empty table slot, but findTaskCommand hands this function out
        // only when args[0] is a key. The whole list goes on, command word included.
        return taskCommandTable().at(args[0])(args);
    } catch (const std::exception &e) {
        // A damaged file, mostly: said, and nothing more is done.
        std::cerr << "movrel-cli: error: " << e.what() << std::endl;
        // By now the command's own session and console have been unwound, which is why the message
        // above goes straight to std::cerr.
        return ExitCannotRun;
    }
}

} // namespace

// The empty test must come first, as args[0] is read right after it. The wrapper is returned and
// not the table's own entry, so that no caller can run a command without its exception handling.
TaskCommand findTaskCommand(const std::vector<std::string> &args)
{
    if (args.empty() || taskCommandTable().count(args[0]) == 0)
        return nullptr;
    return runTaskCommand;
}

std::string taskCommandsHelp()
{
    // A raw string, printed with its blanks and line breaks as they stand here, so the columns are
    // aligned by hand. The options named must be kept in step with those each command passes to
    // parseTaskArgs.
    return R"(  movrel-cli tasks [CATEGORY | --active]   list the tasks of a category (default: the last one,
                                           which CATEGORY becomes) or every scheduled and running task
  movrel-cli schedule TASK --at "YYYY-MM-DD HH:MM[:SS]" | --every H M | --daily HH:MM:SS
                      | --weekly Mon,Thu HH:MM:SS
                                           schedule a task once or again and again
  movrel-cli unschedule TASK               take a task's schedule away
  movrel-cli scheduler [--paced]           start scheduled tasks when they are due, one at a time,
                                           until Ctrl-C; starts and ends are logged
  movrel-cli urls TASK [--state S] [--mark M]
                                           the URLs of a task (S: None, Error, Saved, ...; M: none,
                                           download, map, update)
  movrel-cli mark TASK download|update|map|unmark --all | --errors | --unmarked | URL...
                                           mark URLs for the next run (--errors, --unmarked: download)
  movrel-cli report TASK [--open]          write the task's error report and print where it is
  movrel-cli delete TASK [--yes]           move a task's files to the trash
  movrel-cli rename TASK NEWNAME           rename a task (its URL list goes along)
  movrel-cli copy-url TASK [--local]       print the start page's address (or its local file)
  TASK is a task name in the last category, CATEGORY/NAME, or a .mvt file.
)";
}

} // namespace mv::cli
