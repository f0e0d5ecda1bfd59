// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <QDialog>

#include "scheduling/MVdlgEditProfileModel.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace mv
{
class FileTypeTreeBox;
class URLFilterBox;
} // namespace mv

// The profile editor: the profiles of the Profiles folder on the left, the rules of the one
// selected on the right, and the file type groups that every profile shares.
class TdlgEditProfile : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgEditProfile(QWidget *parent = nullptr);

    TdlgEditProfileModel &Model() { return m_model; }

    QListWidget *lvProfiles = nullptr;
    QPushButton *btnProfileNew = nullptr;
    QPushButton *btnProfileDelete = nullptr;
    QLineEdit *edProfileName = nullptr;
    mv::FileTypeTreeBox *FileTypes = nullptr;
    QRadioButton *rbThisPageOnly = nullptr;
    QRadioButton *rbThisPageAnd = nullptr;
    QRadioButton *rbAllLevels = nullptr;
    QSpinBox *edLevels = nullptr;
    QRadioButton *rbPageLocation[3] = {};
    QRadioButton *rbResourceLocation[3] = {};
    mv::URLFilterBox *IncFilters = nullptr;
    mv::URLFilterBox *ExFilters = nullptr;
    QCheckBox *cbRename = nullptr;
    QCheckBox *cbModernWeb = nullptr;
    QPushButton *btnClose = nullptr;

    void FormActivate();
    void lvProfilesChange();
    void Dirty();
    void btnProfileNewClick();
    void lvProfilesEdited(QListWidgetItem *item);
    void btnProfileDeleteClick();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildRules();
    void readControls();
    void showModel();
    void showList();

    TdlgEditProfileModel m_model;
    bool m_showing = false;
};
