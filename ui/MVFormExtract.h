// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <QDialog>

#include "archive/MVFileZipWizard.h"

class QCheckBox;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

// "Unzip": the target folder (typed, or chosen in the folder tree), all or the selected files,
// and the two extract options, remembered in the settings.
class TFormExtract : public QDialog
{
    Q_OBJECT

public:
    explicit TFormExtract(bool rootSelected, QWidget *parent = nullptr);

    const TExtractDialogModel &Model() const { return m_model; }

    QLineEdit *edExtractTo = nullptr;
    QTreeView *tvFolders = nullptr;
    QRadioButton *rbAllFiles = nullptr;
    QRadioButton *rbSelectedFiles = nullptr;
    QCheckBox *cbUsePaths = nullptr;
    QCheckBox *cbOverwrite = nullptr;
    QPushButton *btnUnzip = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnUnzipClick();

private:
    void folderChosen();
    TExtractDialogModel m_model;
    QFileSystemModel *m_folders = nullptr;
};
