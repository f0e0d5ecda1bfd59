// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVdlgSelectSkin.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/MVClasses.h"
#include "platform/MVUserInterface.h"
#include "ui/MVDesktopModel.h"
#include "ui/MVStatus.h"

// Lists the installed skins and applies the one clicked straight away. Each show rebuilds the list
// and marks the current skin. A click hands the name to the application object, lets the owner
// react through OnSkinChanged, then recolours the dialog itself. OK and Cancel only close the
// dialog with a result, so the skin clicked last is still in force when either returns.
TdlgSelectSkin::TdlgSelectSkin(QWidget *parent)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("dlgSelectSkin"));
    setWindowTitle(QStringLiteral("Select Skin"));
    setModal(true);
    resize(240, 260);
    auto *layout = new QVBoxLayout(this);
    lbSkins = new QListWidget(this);
    lbSkins->setObjectName(QStringLiteral("lbSkins"));
    layout->addWidget(lbSkins, 1);
    auto *row = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnDownload = new QPushButton(QStringLiteral("&Download"), this);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    row->addWidget(btnDownload);
    row->addStretch(1);
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    layout->addLayout(row);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDownload, &QPushButton::clicked, this, &TdlgSelectSkin::btnDownloadClick);
    // Qt emits itemClicked for mouse clicks, not for setCurrentRow, so showEvent can mark the
    // current skin without applying it again.
    connect(lbSkins, &QListWidget::itemClicked, this, &TdlgSelectSkin::lbSkinsClick);
}

void TdlgSelectSkin::takeColour()
{
    QPalette pal = palette();
    // The background follows the colour App() holds at this moment, so this has to run again
    // whenever the skin changes.
    pal.setColor(QPalette::Window, mv::themeColor(App().ColorMedium));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
}

void TdlgSelectSkin::showEvent(QShowEvent *event)
{
    takeColour();
    // The same dialog object can be shown more than once; without the clear, names would pile up.
    lbSkins->clear();
    const QString current = QString::fromStdString(App().Skin);
    for (const QString &name : mv::installedSkins()) {
        lbSkins->addItem(name);
        if (name == current)
            lbSkins->setCurrentRow(lbSkins->count() - 1);
    }
    // A current skin that is not installed leaves the list without a selection.
    if (!mv::installedSkins().contains(current)) {
        lbSkins->setCurrentRow(-1);
        lbSkins->clearSelection();
    }
    QDialog::showEvent(event);
}

void TdlgSelectSkin::lbSkinsClick()
{
    QListWidgetItem *item = lbSkins->currentItem();
    if (!item)
        return;
    App().SetSkin(item->text().toStdString());
    if (OnSkinChanged)
        OnSkinChanged();
    // Runs last, so that ColorMedium is read after SetSkin and the callback have both finished.
    takeColour();
}

void TdlgSelectSkin::btnDownloadClick()
{
    UI().OpenDocument(mv::makerPage("skins/"));
}
