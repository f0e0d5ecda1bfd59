// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>

#include <QDialog>

class QListWidget;
class QPushButton;

// Select Skin: the installed skins in a list; a click makes one current at once, so the
// program shows it while the dialog is still open. The caller undoes the change on Cancel.
class TdlgSelectSkin : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgSelectSkin(QWidget *parent = nullptr);

    std::function<void()> OnSkinChanged; // the main window re-applies the skin

    QListWidget *lbSkins = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnDownload = nullptr;

    void lbSkinsClick();
    void btnDownloadClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void takeColour();
};
