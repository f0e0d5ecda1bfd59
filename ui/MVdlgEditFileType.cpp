// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVdlgEditFileType.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "scheduling/MVRuleEditing.h"

// Asks for the name of a file type group and its extensions, and saves both at OK. It starts as a
// dialog for a new group; SetEdit, called before showing, turns it into an editor, and the show
// event then has FormShow load the extensions stored under that name. The text that the save
// returns goes back into the field before the dialog is accepted, so a caller that reads the
// fields afterwards sees the saved form.
TdlgEditFileType::TdlgEditFileType(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgEditFileType"));
    setWindowTitle(QStringLiteral("New File Type"));
    auto *grid = new QGridLayout(this);
    edFileType = new QLineEdit(this);
    edFileType->setObjectName(QStringLiteral("edFileType"));
    edExtensions = new QLineEdit(this);
    edExtensions->setObjectName(QStringLiteral("edExtensions"));
    edExtensions->setMinimumWidth(260);
    grid->addWidget(new QLabel(QStringLiteral("File Type:"), this), 0, 0);
    grid->addWidget(edFileType, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("File Extensions:"), this), 1, 0);
    grid->addWidget(edExtensions, 1, 1);
    grid->addWidget(
        new QLabel(QStringLiteral("Enter one or more file extensions separated by semicolons):"), this), 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    connect(btnOK, &QPushButton::clicked, this, &TdlgEditFileType::Button1Click);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

void TdlgEditFileType::SetEdit(const QString &group)
{
    // The name goes in here, ahead of the show, because FormShow uses it to look up the group's
    // value. Nothing in the class clears the flag again.
    m_edit = true;
    edFileType->setText(group);
}

void TdlgEditFileType::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TdlgEditFileType::FormShow()
{
    // A new group has nothing to load, so the title and fields stay as they are.
    if (!m_edit)
        return;
    setWindowTitle(QStringLiteral("Edit File Type"));
    edExtensions->setText(QString::fromStdString(mv::fileTypeGroupValue(edFileType->text().toStdString())));
}

void TdlgEditFileType::Button1Click()
{
    // The group is saved under the name now in the field, which in edit mode may differ from the
    // one given to SetEdit.
    const std::string written =
        mv::saveFileTypeGroup(edFileType->text().toStdString(), edExtensions->text().toStdString());
    edExtensions->setText(QString::fromStdString(written));
    accept();
}
