// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVdlgRunTaskModel.h"

// Turns a task's last result into the question and the set of run choices offered, then turns the
// person's choice into a run mode. FormShow must run first, since Click and Enabled go by the
// flags it sets. It never disables Restart or Resume, so the initial selection, Resume, can be
// used without a click. Selected and lblDesc change only through an accepted Click, and RunModeOf
// gives the mode for the caller to use.
void TdlgRunTaskModel::FormShow(const TMVTask &task)
{
    rbRerunEnabled = rbResumeEnabled = rbSmartUpdateEnabled = rbSmartRecoveryEnabled = true;
    Caption = "Movrel - Run Task (" + task.Name + ")";
    lblServerSupport.clear();
    if (!task.CanUpdate) {
        rbSmartUpdateEnabled = false;
        lblServerSupport =
            "This website resides on a " + task.Server + " Web server which does not support Smart Update.";
    }
    if (task.Status != TaskStatus::Zipped && task.Status != TaskStatus::TaskComplete) {
        Label1 = "This task was previously run but is incomplete.  Do you want to:";
        rbSmartRecoveryEnabled = false;
    } else if (task.PageErrors + task.ResourceErrors > 0) {
        // Smart Recovery stays enabled in this case alone: the run finished and something failed.
        // Zero page errors and two resource errors, for instance, add up to 2 and lead here.
        Label1 = "This task has run to completion but contains some URL's. which failed to download.  Do you want "
                 "to:";
    } else {
        Label1 = "This task has successfully run to completion.  Do you want to:";
        rbSmartRecoveryEnabled = false;
    }
}

bool TdlgRunTaskModel::Enabled(Choice choice) const
{
    switch (choice) {
    case Choice::Restart:
        return rbRerunEnabled;
    case Choice::Resume:
        return rbResumeEnabled;
    case Choice::SmartUpdate:
        return rbSmartUpdateEnabled;
    case Choice::SmartRecovery:
        return rbSmartRecoveryEnabled;
    }
    // Reached only by a value outside the enumeration, which counts as disabled.
    return false;
}

bool TdlgRunTaskModel::Click(Choice choice)
{
    // A refused click leaves the earlier selection and its description standing together.
    if (!Enabled(choice))
        return false;
    Selected = choice;
    lblDesc = Description(choice);
    return true;
}

std::string TdlgRunTaskModel::Description(Choice choice)
{
    switch (choice) {
    case Choice::Restart:
        return "Reruns the task again from the start.";
    case Choice::Resume:
        return "Resumes the task from where it was last stopped.";
    case Choice::SmartUpdate:
        return "Reruns the task and downloads only items which are new or have changed.";
    case Choice::SmartRecovery:
        return "Retry downloading URL's which have failed";
    }
    return {};
}

std::string TdlgRunTaskModel::ChoiceText(Choice choice)
{
    switch (choice) {
    case Choice::Restart:
        return "Restart";
    case Choice::Resume:
        return "Resume";
    case Choice::SmartUpdate:
        return "Smart Update";
    case Choice::SmartRecovery:
        return "Smart Recovery";
    }
    return {};
}

// Restart is the one choice whose mode has another name, Rerun. A value outside the enumeration
// falls back to Resume, the same mode as the initial selection.
RunMode TdlgRunTaskModel::RunModeOf(Choice choice)
{
    switch (choice) {
    case Choice::Restart:
        return RunMode::Rerun;
    case Choice::Resume:
        return RunMode::Resume;
    case Choice::SmartUpdate:
        return RunMode::SmartUpdate;
    case Choice::SmartRecovery:
        return RunMode::SmartRecovery;
    }
    return RunMode::Resume;
}
