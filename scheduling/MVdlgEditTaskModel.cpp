// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVdlgEditTaskModel.h"

#include <algorithm>
#include <cmath>

#include <QDir>

#include "core/MVURL.h"
#include "core/MVUrlCheck.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVQuickTask.h"
#include "scheduling/MVScheduler.h"

namespace
{

// Carries a task from its stored form into editable control values and back again. FormCreate
// prepares the profile list, FormShow copies the task in, and the change handlers keep address,
// names, profile and schedule consistent. On OK, Validate checks the values and also normalises
// some of them, and Write then relies on that when it fills the task, moves its files and saves.
// Task must be set before Write runs. App().LastCategory stands for the folder the task's files
// are in now, and a differing category box is what triggers the move.
void error(const char *text, TMsgDlgType type = TMsgDlgType::mtError)
{
    UI().MessageDlg(text, type, TMsgDlgButtons::OK);
}

std::vector<std::string> profileNames()
{
    std::vector<std::string> names;
    const QDir dir(QString::fromStdString(App().ProfilesFolder));
    // The last four characters are the ".mvp" ending, so "Fast.mvp" is listed as "Fast".
    for (const QString &file : dir.entryList({QStringLiteral("*.mvp")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        names.push_back(file.left(file.size() - 4).toStdString());
    return names;
}

} // namespace

// The names are appended directly, so TasksFolder has to end with a separator. An empty category
// means the Tasks folder itself, and "News" gives its "News/" subfolder.
std::string TdlgEditTaskModel::categoryFolder(const std::string &category)
{
    return category.empty() ? App().TasksFolder : App().TasksFolder + category + "/";
}

void TdlgEditTaskModel::FormCreate()
{
    edIntranetFolder = App().GetIntranetFolder();
    Profiles = profileNames();
    Profiles.insert(Profiles.begin(), mv::CustomProfileName);
}

void TdlgEditTaskModel::FormShow()
{
    if (!Task)
        return;
    Categories.clear();
    const QDir tasks(QString::fromStdString(App().TasksFolder));
    for (const QString &name : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        if (name != QLatin1String(ActiveTasksCategory))
            Categories.push_back(name.toStdString());
    cmbTaskCategory = App().LastCategory;
    edTaskName = Task->Name;
    cmbURL = Task->URL;
    cmbURLChange();
    // An account is shown only when both parts are present; a lone user name or password leaves
    // the account controls as they were.
    if (!Task->UserName.empty() && !Task->Password.empty()) {
        edUserName = Task->UserName;
        edPassword = Task->Password;
        cbUserNamePassword = true;
    }
    if (Task->IntranetMode) {
        edIntranetFolder = Task->Destination;
        Choice = Intranet;
    } else {
        edFileName = Task->Destination;
        Choice = Zip;
    }
    // A profile whose file is gone leaves the box empty, yet the rules still come from the copy
    // held in the task.
    const bool listed = std::find(Profiles.begin(), Profiles.end(), Task->Profile.Name) != Profiles.end();
    cmbProfile = listed ? Task->Profile.Name : std::string();
    FillRules(Task->Profile);
}

void TdlgEditTaskModel::FillRules(const TMVProfile &profile)
{
    // SetCustomProfile ignores changes while this is set, so filling in a chosen profile's rules
    // does not switch the box to "Custom".
    Filling = true;
    Rules.FillFrom(profile);
    Filling = false;
}

void TdlgEditTaskModel::cmbURLChange()
{
    // An existing task keeps its name and zip file when its address is edited; proposals are made
    // only under the other captions.
    if (Caption == "Edit Task")
        return;
    const std::string site = SiteNameOf(cmbURL);
    edFileName = UniqueFileName(App().GetDownloadsFolder() + site + ".zip");
    edTaskName = FileBaseName(UniqueFileName(categoryFolder(App().LastCategory) + site + ".mvt"));
}

// The profile is read into a local object and reaches only the rule controls. The task itself
// changes when Write runs.
void TdlgEditTaskModel::cmbProfileChange()
{
    TMVProfile profile;
    profile.FileName = App().ProfilesFolder + cmbProfile + ".mvp";
    profile.Load();
    FillRules(profile);
}

void TdlgEditTaskModel::SetCustomProfile()
{
    if (!Filling)
        cmbProfile = mv::CustomProfileName;
}

void TdlgEditTaskModel::ScheduleChosen(TDateTime date, TDateTime timeOfDay, const std::string &text)
{
    // The whole part of the value is the day and the fraction is the time. A date of 45000.75 with
    // a time of 12.25 gives 45000.25: the day of the first, the hour of the second.
    ScheduledStart = TDateTime(std::floor(date.Value) + (timeOfDay.Value - std::floor(timeOfDay.Value)));
    edSchedule = text;
    edScheduleChange();
}

void TdlgEditTaskModel::rbScheduleNowClick()
{
    edSchedule.clear();
    ScheduledStart = TDateTime();
    Schedule = ScheduleNow;
}

void TdlgEditTaskModel::edScheduleChange()
{
    if (!edSchedule.empty())
        Schedule = ScheduleAt;
    else if (Schedule == ScheduleAt)
        Schedule = DontSchedule;
}

bool TdlgEditTaskModel::Validate()
{
    // A yes given on an earlier OK must not carry over to this one.
    ReplaceExisting = false;
    std::string url = mv::trim(cmbURL);
    // Another scheme is named as such rather than taken for a bad address. Secure addresses come
    // with the modern-web rules; without them only plain HTTP is fetched.
    const std::string scheme = mv::lowerCase(GetProtocol(url));
    const bool secure = scheme == "https://" && Rules.ModernWeb;
    if (!scheme.empty() && scheme != "http://" && !secure) {
        error(mv::texts::HttpOnly);
        return false;
    }
    if (secure)
        url.replace(0, 5, "http"); // normalised as its plain twin, then given its scheme back
    if (!NormalizeURL(url)) {
        error(mv::texts::URLRequired);
        return false;
    }
    if (secure)
        url.replace(0, 4, "https");
    // The same check as every other way in: host, port, no blanks.
    mv::UrlCheckOptions check;
    check.allowHttps = secure;
    if (!mv::urlProblem(url, check).empty()) {
        error(mv::texts::URLRequired);
        return false;
    }
    if (mv::upperCase(url.substr(0, 7)) != "HTTP://" && !secure) {
        error(mv::texts::HttpOnly);
        return false;
    }
    // The control takes the normalised address even if a later check fails, and Write copies it
    // from there.
    cmbURL = url;
    if (edTaskName.empty()) {
        error(mv::texts::TaskNameRequired);
        return false;
    }
    // The category and the name become a folder and a file below the Tasks folder.
    if (!cmbTaskCategory.empty() && !mv::isValidCategoryName(cmbTaskCategory)) {
        error(mv::texts::InvalidCategory);
        return false;
    }
    if (!mv::isValidCategoryName(edTaskName)) {
        error(mv::texts::InvalidTaskName);
        return false;
    }
    // The question is asked only when adding a task, and any answer but yes leaves the editor
    // open.
    if (Caption == "Add a Task" && mv::fileExists(categoryFolder(cmbTaskCategory) + edTaskName + ".mvt")) {
        if (UI().MessageDlg(mv::texts::ReplaceTask, TMsgDlgType::mtError, TMsgDlgButtons::YesNo) != TModalResult::mrYes)
            return false;
        ReplaceExisting = true;
    }
    if (Choice == Zip) {
        const std::string folder = mv::extractFilePath(edFileName);
        const std::string name = mv::extractFileName(edFileName);
        const std::string ext = mv::extractFileExt(edFileName);
        // The last test refuses a name with nothing before its extension. A bare file name is
        // refused as well, because the folder is required.
        if (folder.empty() || name.empty() || name.size() <= ext.size()) {
            error(mv::texts::ZipNameRequired, TMsgDlgType::mtWarning);
            return false;
        }
        // A name without an extension is completed, so "/data/site" becomes "/data/site.zip"
        // before Write stores it.
        if (ext.empty())
            edFileName += ".zip";
    } else if (Choice == Intranet) {
        if (mv::extractFilePath(edIntranetFolder).empty()) {
            error(mv::texts::IntranetFolderRequired, TMsgDlgType::mtWarning);
            return false;
        }
    }
    return true;
}

mv::Status TdlgEditTaskModel::Write()
{
    TMVTask &task = *Task;
    const std::string last = App().LastCategory;
    std::string folder = categoryFolder(last);
    CategoryChanged = cmbTaskCategory != last;
    if (CategoryChanged) {
        // Built while task.Name still holds the old name, which is how the files on disk are
        // called. The assignment of edTaskName therefore has to stay below this block.
        const std::string oldBase = categoryFolder(last) + task.Name;
        folder = categoryFolder(cmbTaskCategory);
        if (!mv::forceDirectories(folder))
            return mv::Status::fail("Unable to create the folder " + folder);
        if (mv::fileExists(oldBase + ".mvt") && !mv::deleteFile(oldBase + ".mvt"))
            return mv::Status::fail("Unable to delete " + oldBase + ".mvt");
        if (mv::fileExists(oldBase + ".dwn")) {
            const std::string target = folder + task.Name + ".dwn";
            // A file of that name already in the new folder gives way to the task's own list.
            if (mv::fileExists(target))
                mv::deleteFile(target);
            if (!mv::renameFile(oldBase + ".dwn", target))
                return mv::Status::fail("Unable to move " + oldBase + ".dwn to " + target);
        }
        // So do the files beside the list: the links its runs wrote back, the page originals
        // a killed run kept.
        task.Originals.Close();
        for (const char *side : {".dwn.links", ".dwn.originals"}) {
            const std::string from = oldBase + side, target = folder + task.Name + side;
            // Either side file may be absent, which is no failure.
            if (!mv::fileExists(from))
                continue;
            if (mv::fileExists(target))
                mv::deleteFile(target);
            if (!mv::renameFile(from, target))
                return mv::Status::fail("Unable to move " + from + " to " + target);
        }
    }
    task.Name = edTaskName;
    task.FileName = folder + task.Name + ".mvt";
    task.DwnFileName.clear(); // the URL list follows the task file
    task.URL = cmbURL;
    if (cbUserNamePassword) {
        task.UserName = edUserName;
        task.Password = edPassword;
    } else {
        task.UserName.clear();
        task.Password.clear();
    }
    // With NoDestination neither branch applies, and the task keeps its present destination and
    // mode.
    if (Choice == Zip) {
        task.Destination = edFileName;
        task.IntranetMode = false;
    } else if (Choice == Intranet) {
        edIntranetFolder = mv::includeTrailingPathDelimiter(edIntranetFolder);
        task.Destination = edIntranetFolder;
        task.IntranetMode = true;
    }
    if (Schedule == ScheduleNow) {
        task.Status = TaskStatus::Scheduled;
        task.Schedule = "Now";
    } else if (Schedule == ScheduleAt && !edSchedule.empty()) {
        // NextRun is set only here. ScheduleAt without text falls through to the last branch and
        // leaves the task unscheduled.
        task.Status = TaskStatus::Scheduled;
        task.Schedule = edSchedule;
        task.NextRun = ScheduledStart;
    } else {
        task.Status = TaskStatus::Unscheduled;
        task.Schedule.clear();
    }
    task.Profile.Name = cmbProfile;
    Rules.WriteTo(task.Profile);
    // The task's copy of the profile is tied to the task file, not to the .mvp it was chosen from.
    task.Profile.FileName = task.FileName;
    return task.Save();
}

bool TdlgEditTaskModel::btnOKClick()
{
    if (!Validate())
        return false;
    const mv::Status written = Write();
    // Validate has shown its own messages by now, so only a failed Write needs one here.
    if (!written) {
        UI().MessageDlg(written.error(), TMsgDlgType::mtError, TMsgDlgButtons::OK);
        return false;
    }
    return true;
}
