// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <QDialog>

#include "scheduling/MVdlgRunTaskModel.h"

class QLabel;
class QPushButton;
class QRadioButton;

// The run dialog: how a task that ran before is to be run again (Restart, Resume, Smart Update,
// Smart Recovery), with a question and a description that follow the task's last result.
class TdlgRunTask : public QDialog
{
    Q_OBJECT

public:
    // The dialog shows a model that FormShow has already filled from the task.
    explicit TdlgRunTask(const TdlgRunTaskModel &model, QWidget *parent = nullptr);

    // Asks for the task's run mode: nothing when the person cancels.
    static TRunDialogAnswer Ask(const TdlgRunTaskModel &model, QWidget *parent);

    const TdlgRunTaskModel &Model() const { return m_model; }
    RunMode ChosenRunMode() const { return TdlgRunTaskModel::RunModeOf(m_model.Selected); }

    QLabel *Label1 = nullptr;
    QLabel *lblServerSupport = nullptr;
    QRadioButton *rbRerun = nullptr;
    QRadioButton *rbResume = nullptr;
    QRadioButton *rbSmartUpdate = nullptr;
    QRadioButton *rbSmartRecovery = nullptr;
    QLabel *lblDesc = nullptr;
    QPushButton *btnRun = nullptr;
    QPushButton *btnCancel = nullptr;

    void FormShow();
    void rbClick(TdlgRunTaskModel::Choice choice);

private:
    QRadioButton *button(TdlgRunTaskModel::Choice choice) const;
    TdlgRunTaskModel m_model;
};
