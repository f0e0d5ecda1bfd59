// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVAbout.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "core/MVClasses.h"
#include "ui/MVDesktopModel.h"

namespace mv
{

// Supplies the program's icon and builds the about box, with iconFile() locating the pictures for
// both. The icon gathers three files, 16, 32 and 64 pixels wide, so that Qt can pick the one that
// suits the place. The box fills its labels once, in the constructor, and has nothing to update
// later.
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64})
        icon.addFile(iconFile(QStringLiteral("movrel-%1.png").arg(size)), QSize(size, size));
    return icon;
}

} // namespace mv

TdlgAbout::TdlgAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgAbout"));
    setWindowTitle(QStringLiteral("About Movrel"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(QPixmap(mv::iconFile(QStringLiteral("movrel-64.png"))));
    // The fixed size holds the logo's place even when the picture cannot be loaded.
    imgLogo->setFixedSize(64, 64);
    row->addWidget(imgLogo, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    auto *name = new QLabel(QStringLiteral("Movrel"), this);
    QFont big = name->font();
    big.setBold(true);
    big.setPixelSize(22);
    name->setFont(big);
    text->addWidget(name);
    text->addWidget(new QLabel(QStringLiteral("The website copier"), this));
    lblVersion = new QLabel(QLatin1String(mv::AboutVersionLine), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    text->addWidget(lblVersion);
    auto *build = new QLabel(QStringLiteral("Built with Qt %1").arg(QLatin1String(qVersion())), this);
    build->setObjectName(QStringLiteral("lblBuild"));
    text->addWidget(build);
    // An empty page name gives the bare site address.
    const QString home = QString::fromStdString(mv::makerPage(""));
    // One arg() fills both places of %1, the target and the visible text. Escaping keeps a quote
    // or an ampersand in the address from breaking the markup.
    lblHome = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(home.toHtmlEscaped()), this);
    lblHome->setObjectName(QStringLiteral("lblHome"));
    // Without this a click would only emit linkActivated, and nothing here listens to that.
    lblHome->setOpenExternalLinks(true);
    text->addWidget(lblHome);
    row->addLayout(text, 1);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
