// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVdlgRunTask.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using Choice = TdlgRunTaskModel::Choice;

// Asks how a task should be run, offering four choices as radio buttons with a description of the
// selected one. The model decides which choices are enabled, which is selected and what the texts
// say; the dialog copies that state into its widgets in FormShow and passes clicks back through
// rbClick. Ask wraps the whole exchange and returns the chosen mode, or nothing if the dialog is
// not accepted.
TdlgRunTask::TdlgRunTask(const TdlgRunTaskModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("dlgRunTask"));
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    lblServerSupport = new QLabel(this);
    lblServerSupport->setObjectName(QStringLiteral("lblServerSupport"));
    lblServerSupport->setWordWrap(true);
    layout->addWidget(lblServerSupport);

    // Each entry pairs the address of a member pointer with its choice, so the loop can fill the
    // members that button() later returns. The names array below must keep the same order, because
    // k walks it in step.
    const std::pair<QRadioButton **, Choice> choices[] = {{&rbRerun, Choice::Restart},
                                                          {&rbResume, Choice::Resume},
                                                          {&rbSmartUpdate, Choice::SmartUpdate},
                                                          {&rbSmartRecovery, Choice::SmartRecovery}};
    const char *names[] = {"rbRerun", "rbResume", "rbSmartUpdate", "rbSmartRecovery"};
    int k = 0;
    for (const auto &[slot, choice] : choices) {
        auto *rb = new QRadioButton(QString::fromStdString(TdlgRunTaskModel::ChoiceText(choice)), this);
        rb->setObjectName(QLatin1String(names[k++]));
        // The choice is captured by value, since the loop variable is gone by the time a click
        // arrives.
        connect(rb, &QRadioButton::clicked, this, [this, c = choice] { rbClick(c); });
        layout->addWidget(rb);
        *slot = rb;
    }
    auto *group = new QGroupBox(QStringLiteral("Description:"), this);
    auto *groupLayout = new QVBoxLayout(group);
    lblDesc = new QLabel(group);
    lblDesc->setObjectName(QStringLiteral("lblDesc"));
    lblDesc->setWordWrap(true);
    lblDesc->setMinimumHeight(32);
    groupLayout->addWidget(lblDesc);
    layout->addWidget(group);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnRun = new QPushButton(QStringLiteral("&Run"), this);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnRun->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnRun);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnRun, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(380);
    // Must come after the loop: FormShow dereferences the radio buttons through button().
    FormShow();
}

QRadioButton *TdlgRunTask::button(Choice choice) const
{
    switch (choice) {
    case Choice::Restart:
        return rbRerun;
    case Choice::Resume:
        return rbResume;
    case Choice::SmartUpdate:
        return rbSmartUpdate;
    case Choice::SmartRecovery:
        return rbSmartRecovery;
    }
    // Reached only for a value outside the four enumerators; it keeps callers from getting a null
    // button.
    return rbResume;
}

void TdlgRunTask::FormShow()
{
    setWindowTitle(QString::fromStdString(m_model.Caption));
    Label1->setText(QString::fromStdString(m_model.Label1));
    lblServerSupport->setText(QString::fromStdString(m_model.lblServerSupport));
    // An empty text hides the label, so it takes no room in the layout.
    lblServerSupport->setVisible(!m_model.lblServerSupport.empty());
    for (Choice c : {Choice::Restart, Choice::Resume, Choice::SmartUpdate, Choice::SmartRecovery})
        button(c)->setEnabled(m_model.Enabled(c));
    // The buttons share one parent and are auto-exclusive, so checking one unchecks the rest.
    // setChecked does not emit clicked, so rbClick is not entered from here.
    button(m_model.Selected)->setChecked(true);
    lblDesc->setText(QString::fromStdString(m_model.lblDesc));
}

void TdlgRunTask::rbClick(Choice choice)
{
    if (m_model.Click(choice))
        lblDesc->setText(QString::fromStdString(m_model.lblDesc));
    // Qt has already checked the clicked button. If the model kept another selection, this moves
    // the mark back to it.
    button(m_model.Selected)->setChecked(true);
}

TRunDialogAnswer TdlgRunTask::Ask(const TdlgRunTaskModel &model, QWidget *parent)
{
    TdlgRunTask dialog(model, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.ChosenRunMode();
}
