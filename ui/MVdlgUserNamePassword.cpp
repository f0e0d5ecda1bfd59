// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVdlgUserNamePassword.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Asks for an account name and a password, and lets OK be pressed only while both fields hold
// text. Either field's textChanged signal leads to the same check, which sets the state of the
// button. The dialog stores nothing itself: the entered texts stay in the two public line edits.
TdlgUserNamePassword::TdlgUserNamePassword(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgUserNamePassword"));
    setWindowTitle(QStringLiteral("Account/Password"));
    auto *grid = new QGridLayout(this);
    edUserName = new QLineEdit(this);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(QStringLiteral("Account:"), this), 0, 0);
    grid->addWidget(edUserName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Password:"), this), 1, 0);
    grid->addWidget(edPassword, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(edUserName, &QLineEdit::textChanged, this, &TdlgUserNamePassword::edUserNameChange);
    connect(edPassword, &QLineEdit::textChanged, this, &TdlgUserNamePassword::edUserNameChange);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // No textChanged signal has fired yet, so this first call is what disables OK for the empty
    // fields.
    edUserNameChange();
    // Must follow the layout code, since the size hint is worked out from the widgets already
    // placed.
    setFixedSize(sizeHint());
}

void TdlgUserNamePassword::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every show starts in the account field, even if the focus was elsewhere when the dialog last
    // closed.
    edUserName->setFocus();
}

void TdlgUserNamePassword::edUserNameChange()
{
    // Text is not trimmed: a single space counts as filled in, while a name with an empty password
    // keeps OK disabled.
    btnOK->setEnabled(!edUserName->text().isEmpty() && !edPassword->text().isEmpty());
}
