// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <vector>

#include "platform/MVDateTime.h"
#include "platform/MVResult.h"
#include "scheduling/MVRuleEditing.h"

class TMVTask;

// The task editor without its widgets: the values of its controls, the proposals it makes as
// the address is typed, its checks and the order in which OK writes the task and moves its
// files. The desktop dialog shows these values and forwards the person's changes.
class TdlgEditTaskModel
{
public:
    enum Destination { NoDestination, Intranet, Zip };
    enum ScheduleChoice { ScheduleNow, ScheduleAt, DontSchedule };

    std::string Caption = "Edit Task"; // or "Add a Task", "Create New Task"
    TMVTask *Task = nullptr;            // not owned
    bool ReplaceExisting = false;
    bool CategoryChanged = false;
    bool Filling = false;
    TDateTime ScheduledStart; // 0: none chosen

    // The controls.
    std::string edTaskName;
    std::string cmbTaskCategory;
    std::vector<std::string> Categories;
    std::string cmbProfile;
    std::vector<std::string> Profiles; // "Custom", then the profile files
    std::string cmbURL;
    bool cbUserNamePassword = false;
    std::string edUserName, edPassword; // the account dialog's fields: kept while the editor lives
    Destination Choice = NoDestination;
    std::string edIntranetFolder;
    std::string edFileName;
    mv::RuleValues Rules;
    ScheduleChoice Schedule = DontSchedule;
    std::string edSchedule;

    void FormCreate();
    void FormShow(); // fills the controls from Task; the schedule page is not touched
    void FillRules(const TMVProfile &profile);
    void cmbURLChange();
    void cmbProfileChange(); // the box's text is the profile chosen
    void SetCustomProfile();
    // The schedule dialog's once-off date and time were chosen.
    void ScheduleChosen(TDateTime date, TDateTime timeOfDay, const std::string &text);
    void rbScheduleNowClick();
    void edScheduleChange();
    // The account dialog's fields both hold text.
    bool AccountComplete() const { return !edUserName.empty() && !edPassword.empty(); }

    // Checks the controls (the messages go to the person); true when OK may write.
    bool Validate();
    // Writes the controls into the task in their order, moves its files on a category change
    // and saves it.
    mv::Status Write();
    bool btnOKClick(); // Validate, then Write; false keeps the editor open

    // The folder of a category below the Tasks folder.
    static std::string categoryFolder(const std::string &category);
};

namespace mv::texts
{
inline constexpr const char *URLRequired = "A valid Internet address (URL) is required";
inline constexpr const char *HttpOnly = "Invalid URL.\nNOTE: https && ftp not supported in this version of Movrel.";
inline constexpr const char *TaskNameRequired = "A name for this Movrel task is required.";
inline constexpr const char *ReplaceTask = "A Task with this name already exists. Do you want to replace it?";
inline constexpr const char *ZipNameRequired =
    "A valid Zip filename is required.\nHint:  Movrel requires the full path and filename.";
inline constexpr const char *IntranetFolderRequired =
    "A valid Intranet Folder is required.\nHint:  Movrel requires the full path to the Intranet Folder.";
inline constexpr const char *InvalidTaskName = "A task name is a file name: it cannot hold any of \\ / : * ? \" < > |";
inline constexpr const char *InvalidCategory = "A category is a folder name: it cannot hold any of \\ / : * ? \" < > |";
} // namespace mv::texts
