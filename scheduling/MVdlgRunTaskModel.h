// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <optional>
#include <string>

#include "core/TMVTask.h"

// The run dialog without its widgets: asked when a task that ran before is run again, it offers
// the ways to run it (Restart, Resume, Smart Update, Smart Recovery) with a question and a
// description that follow the task's last result. The desktop dialog and the command line show
// it and report the person's choice.
class TdlgRunTaskModel
{
public:
    enum class Choice { Restart, Resume, SmartUpdate, SmartRecovery };

    std::string Caption;
    std::string Label1;
    std::string lblServerSupport;
    std::string lblDesc = "Resumes the task from where it was last stopped.";
    bool rbRerunEnabled = true, rbResumeEnabled = true, rbSmartUpdateEnabled = true, rbSmartRecoveryEnabled = true;
    Choice Selected = Choice::Resume;

    // Fills the caption, the question and the enabled choices from the task.
    void FormShow(const TMVTask &task);
    // A click on a choice: it becomes the selection and its description is shown. A disabled
    // choice cannot be chosen (false).
    bool Click(Choice choice);
    bool Enabled(Choice choice) const;

    static std::string Description(Choice choice);
    static std::string ChoiceText(Choice choice); // the radio button's caption
    static RunMode RunModeOf(Choice choice);
};

// What the person chose in the run dialog: a run mode, or nothing (Cancel).
using TRunDialogAnswer = std::optional<RunMode>;
