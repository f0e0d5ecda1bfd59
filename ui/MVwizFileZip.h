// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "archive/MVFileZipWizard.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class TMVZipComponent;

// "File Zip Wizard": names an archive, collects the files to add and sets paths and
// compression, in three pages. It configures the main window's Zip component at Finish; the
// caller then opens or makes the archive and adds the files.
class TwizFileZip : public QDialog
{
    Q_OBJECT

public:
    TwizFileZip(TMVZipComponent &zip, QWidget *parent = nullptr);

    // Before exec: files dropped on the window, or the open flag with the current archive.
    void SetDroppedFiles(const std::vector<std::string> &files);
    void PresetArchive(const std::string &path);

    TFileZipWizardModel &Model() { return m_model; }

    QLineEdit *edFilename = nullptr;
    QToolButton *btnNewZip = nullptr;
    QToolButton *btnOpenZip = nullptr;
    QRadioButton *rbAction[3] = {};
    QTreeWidget *lvFiles = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnRemove = nullptr;
    QCheckBox *cbUsePaths = nullptr;
    QCheckBox *cbRecurse = nullptr;
    QSlider *tbCompression = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnCancel = nullptr;
    QStackedWidget *pages = nullptr;

    void btnNewZipClick();
    void btnOpenZipClick();
    void btnAddClick();
    void btnRemoveClick();
    void btnBackClick();
    void btnNextClick();

private:
    void showPage(int page);
    void showModel();  // the model's values into the controls
    void takeModel();  // the controls' values into the model
    void fillFiles();

    TMVZipComponent &m_zip;
    TFileZipWizardModel m_model;
};
