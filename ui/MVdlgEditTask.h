// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "scheduling/MVdlgEditTaskModel.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TdlgUserNamePassword;
class TMVTask;

namespace mv
{
class DropDownComboBox;
class FileTypeTreeBox;
class URLFilterBox;
} // namespace mv

// The task editor: start address and account, name and category, where the result goes, the
// task's own retrieval rules and when it starts, on seven pages chosen from a list. It shows
// its model's values and forwards the person's changes to it.
class TdlgEditTask : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgEditTask(QWidget *parent = nullptr);
    ~TdlgEditTask() override;

    // The task to edit and the caption that tells the callers apart.
    void SetTask(TMVTask *task, const QString &caption = QStringLiteral("Edit Task"));
    TdlgEditTaskModel &Model() { return m_model; }
    bool ReplaceExisting() const { return m_model.ReplaceExisting; }
    bool CategoryChanged() const { return m_model.CategoryChanged; }
    // The main window's recent addresses, for the address box's list.
    std::function<std::vector<std::string>()> RecentURLs;

    QLineEdit *edTaskName = nullptr;
    QComboBox *cmbTaskCategory = nullptr;
    QComboBox *cmbProfile = nullptr;
    QListWidget *ListView1 = nullptr;
    QStackedWidget *PageControl1 = nullptr;
    mv::DropDownComboBox *cmbURL = nullptr;
    QCheckBox *cbUserNamePassword = nullptr;
    QPushButton *btnUserNamePassword = nullptr;
    QRadioButton *rbIntranet = nullptr;
    QLineEdit *edIntranetFolder = nullptr;
    QToolButton *btnNewIntranet = nullptr;
    QRadioButton *rbZip = nullptr;
    QLineEdit *edFileName = nullptr;
    QPushButton *btnNewZip = nullptr;
    QPushButton *btnOpenZip = nullptr;
    QCheckBox *cbRename = nullptr;
    mv::FileTypeTreeBox *FileTypes = nullptr;
    QRadioButton *rbPageLocation[3] = {};
    QRadioButton *rbThisPageOnly = nullptr;
    QRadioButton *rbThisPageAnd = nullptr;
    QRadioButton *rbAllLevels = nullptr;
    QSpinBox *edLevels = nullptr;
    QRadioButton *rbResourceLocation[3] = {};
    QCheckBox *cbAggressiveParser = nullptr;
    QRadioButton *rbScriptOnly = nullptr;
    QRadioButton *rbEntirePage = nullptr;
    QCheckBox *cbModernWeb = nullptr;
    mv::URLFilterBox *IncFilters = nullptr;
    mv::URLFilterBox *ExFilters = nullptr;
    QRadioButton *rbScheduleNow = nullptr;
    QRadioButton *rbScheduleAt = nullptr;
    QLineEdit *edSchedule = nullptr;
    QToolButton *btnSchedule = nullptr;
    QRadioButton *rbDontSchedule = nullptr;
    QPushButton *btnReset = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    TdlgUserNamePassword *Account = nullptr; // kept while the editor lives

    void FormShow();
    void FormActivate();
    void ListView1Change();
    void btnResetClick();
    void btnOKClick();
    void cmbURLChange();
    void cmbURLDropDown();
    void cbUserNamePasswordClick();
    void btnUserNamePasswordClick();
    void rbIntranetClick();
    void btnNewIntranetClick();
    void btnNewZipClick();
    void btnOpenZipClick();
    void cmbProfileChange();
    void SetCustomProfile();
    void cbAggressiveParserClick();
    void btnScheduleClick();
    void rbScheduleNowClick();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *page(const char *heading, const char *text);
    QWidget *buildStartPage();
    QWidget *buildSaveToPage();
    QWidget *buildFileTypesPage();
    QWidget *buildLinksPage();
    QWidget *buildAdvancedPage();
    QWidget *buildFiltersPage();
    QWidget *buildSchedulePage();
    void readControls();
    void showModel();
    void showRules();
    void enableControls();

    TdlgEditTaskModel m_model;
    bool m_showing = false;
    bool m_shown = false;
};
