// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>

#include <QDialog>

#include "scheduling/MVOptionsModel.h"

// Shows the settings on four tabbed pages and moves them between the controls and m_model, which
// does the loading and writing. The constructor builds the pages, connects the signals and calls
// FormCreate(), which loads the model and fills the controls. From then on readControls() and
// showModel() are the two directions of the exchange, and the model's Filling flag keeps the
// folder handlers quiet while controls are being filled. Each activation reads the controls, lets
// the model act and shows it again if it asks for that.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

// The options dialog: folders, recent list sizes, completion and archive behaviour, the proxy
// and the identity sent to web servers. OK writes every setting; Cancel writes nothing.
class TdlgOptions : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgOptions(QWidget *parent = nullptr);

    // Gives access to the live model. Changes made through it appear in the controls only after
    // the next showModel().
    TdlgOptionsModel &Model() { return m_model; }
    // The main window's recent lists, emptied by the two "Clear" buttons.
    std::function<void()> OnClearURLHistory;
    // May be left empty: the question is still asked, but nothing is called afterwards.
    std::function<void()> OnClearFileHistory;

    // The control pointers are set while the constructor runs. The widgets belong to their Qt
    // parents and must not be deleted through these members.
    QTabWidget *PageControl1 = nullptr;
    QSpinBox *edMaxURLHistory = nullptr;
    QPushButton *btnURLHistoryClear = nullptr;
    QSpinBox *edMaxFileHistory = nullptr;
    QPushButton *btnFileHistoryClear = nullptr;
    QCheckBox *cbZipLast = nullptr;
    QCheckBox *cbNoAds = nullptr;
    QCheckBox *cbZipPropertiesFirst = nullptr;
    QCheckBox *cbBeepOnCompletion = nullptr;
    QCheckBox *cbFastMode = nullptr;
    QLineEdit *edTempFolder = nullptr;
    QLineEdit *edDownloadsFolder = nullptr;
    QRadioButton *rbLastZipFolder = nullptr;
    QRadioButton *rbZipFolder = nullptr;
    QLineEdit *edZipFolder = nullptr;
    QRadioButton *rbLastUnzipFolder = nullptr;
    QRadioButton *rbUnzipFolder = nullptr;
    QLineEdit *edUnzipFolder = nullptr;
    QCheckBox *cbProxy = nullptr;
    QLineEdit *edAddress = nullptr;
    QLineEdit *edPort = nullptr;
    QLineEdit *edProxyUsername = nullptr;
    QLineEdit *edProxyPassword = nullptr;
    QLineEdit *edCAFile = nullptr;
    QComboBox *cmbUserAgent = nullptr;
    QLineEdit *edIntranetFolder = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void FormCreate();
    void FormActivate();
    void TransparentButton2Click(); // OK
    void cbProxyClick();
    void edZipFolderChange();
    void edUnzipFolderChange();
    void btnURLHistoryClearClick();
    void btnFileHistoryClearClick();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildGeneral();
    QWidget *buildFolders();
    QWidget *buildConnection();
    QWidget *buildIntranet();
    QToolButton *folderButton(QLineEdit *edit, const char *name);
    void readControls();
    void showModel();

    TdlgOptionsModel m_model;
    // True while FormActivate() runs, so that an activation caused by the model's own question
    // does not start a second round.
    bool m_activating = false;
};
