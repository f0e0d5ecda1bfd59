// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVFormExtract.h"

#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

// Builds the dialog that asks where and how to unpack an archive, and carries the answers between
// the widgets and m_model. The constructor lays out the widgets, lets the model's FormShow supply
// the starting values, copies them into the widgets and connects the signals last. Choosing a
// folder in the tree only rewrites the path edit, so the edit's text alone decides the target.
// btnUnzipClick copies the widgets back into the model and accepts; Cancel rejects and copies
// nothing.
TFormExtract::TFormExtract(bool rootSelected, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormExtract"));
    setWindowTitle(QStringLiteral("Unzip"));
    auto *to = new QGroupBox(QStringLiteral("Unzip To:"));
    auto *toLayout = new QVBoxLayout(to);
    edExtractTo = new QLineEdit;
    edExtractTo->setObjectName(QStringLiteral("edExtractTo"));
    tvFolders = new QTreeView;
    tvFolders->setObjectName(QStringLiteral("tvFolders"));
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setRootPath(QDir::rootPath());
    tvFolders->setModel(m_folders);
    // Column 0 holds the folder name; the file system model's further columns, such as size and
    // date, would only crowd the tree.
    for (int column = 1; column < m_folders->columnCount(); ++column)
        tvFolders->hideColumn(column);
    tvFolders->setHeaderHidden(true);
    toLayout->addWidget(edExtractTo);
    toLayout->addWidget(tvFolders, 1);

    auto *filesBox = new QGroupBox(QStringLiteral("Files:"));
    auto *filesLayout = new QVBoxLayout(filesBox);
    rbAllFiles = new QRadioButton(QStringLiteral("All Files"));
    rbAllFiles->setObjectName(QStringLiteral("rbAllFiles"));
    rbSelectedFiles = new QRadioButton(QStringLiteral("Selected Files"));
    rbSelectedFiles->setObjectName(QStringLiteral("rbSelectedFiles"));
    filesLayout->addWidget(rbAllFiles);
    filesLayout->addWidget(rbSelectedFiles);
    auto *options = new QGroupBox(QStringLiteral("Options:"));
    auto *optionsLayout = new QVBoxLayout(options);
    cbUsePaths = new QCheckBox(QStringLiteral("Use path names"));
    cbUsePaths->setObjectName(QStringLiteral("cbUsePaths"));
    cbOverwrite = new QCheckBox(QStringLiteral("Overwrite existing files"));
    cbOverwrite->setObjectName(QStringLiteral("cbOverwrite"));
    optionsLayout->addWidget(cbUsePaths);
    optionsLayout->addWidget(cbOverwrite);

    btnUnzip = new QPushButton(QStringLiteral("&Unzip"));
    btnUnzip->setObjectName(QStringLiteral("btnUnzip"));
    btnUnzip->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *side = new QVBoxLayout;
    side->addWidget(filesBox);
    side->addWidget(options);
    side->addStretch();
    side->addWidget(btnUnzip);
    side->addWidget(btnCancel);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(to, 1);
    layout->addLayout(side);
    resize(520, 380);

    // FormShow has to run before the lines below, which read the fields of m_model.
    m_model.FormShow(rootSelected);
    edExtractTo->setText(QString::fromStdString(m_model.ExtractTo));
    (m_model.AllFiles ? rbAllFiles : rbSelectedFiles)->setChecked(true);
    cbUsePaths->setChecked(m_model.UsePaths);
    cbOverwrite->setChecked(m_model.Overwrite);
    // Set by hand, because textChanged is connected further down and did not fire for the setText
    // above.
    btnUnzip->setEnabled(m_model.CanUnzip());
    if (!m_model.ExtractTo.empty()) {
        // A folder that does not exist gives an invalid index: the tree then stays without a
        // current folder, while the edit keeps the text.
        const QModelIndex at = m_folders->index(QString::fromStdString(m_model.ExtractTo));
        if (at.isValid()) {
            tvFolders->setCurrentIndex(at);
            tvFolders->scrollTo(at);
        }
    }

    connect(edExtractTo, &QLineEdit::textChanged, this, [this](const QString &text) {
        btnUnzip->setEnabled(!text.isEmpty());
    });
    // Connected after the preselection above, so that showing the starting folder does not run
    // folderChosen and rewrite the edit's text.
    connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFormExtract::folderChosen);
    connect(btnUnzip, &QPushButton::clicked, this, &TFormExtract::btnUnzipClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Works one way only: the tree changes the edit, but a typed path does not move the tree.
void TFormExtract::folderChosen()
{
    const QModelIndex at = tvFolders->currentIndex();
    if (at.isValid())
        edExtractTo->setText(m_folders->filePath(at));
}

void TFormExtract::btnUnzipClick()
{
    // The method is public and can be called without the button, so the empty target is refused
    // here as well.
    if (edExtractTo->text().isEmpty())
        return;
    m_model.ExtractTo = edExtractTo->text().toStdString();
    m_model.AllFiles = rbAllFiles->isChecked();
    m_model.UsePaths = cbUsePaths->isChecked();
    m_model.Overwrite = cbOverwrite->isChecked();
    // The four fields must be filled first, since UnzipClick takes no arguments and has only the
    // model to work from.
    m_model.UnzipClick();
    accept();
}
