// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The account dialog of the task editor: the site's user name and password.
class TdlgUserNamePassword : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgUserNamePassword(QWidget *parent = nullptr);

    QLineEdit *edUserName = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void edUserNameChange();

protected:
    void showEvent(QShowEvent *event) override;
};
