// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The file type dialog: a group name and its extensions, written to the File Types key at OK.
class TdlgEditFileType : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgEditFileType(QWidget *parent = nullptr);

    QLineEdit *edFileType = nullptr;
    QLineEdit *edExtensions = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // Edit mode for a group: the caption and the group's value are set when shown.
    void SetEdit(const QString &group);
    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_edit = false;
};
