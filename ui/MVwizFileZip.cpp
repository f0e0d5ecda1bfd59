// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVwizFileZip.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "archive/MVZipComponent.h"
#include "platform/MVUserInterface.h"

namespace
{

// Runs a three-page wizard that gathers an archive name, a list of files and a compression level,
// then passes them to a Zip component. The values live in m_model: showModel copies them into the
// controls and takeModel reads them back. Handlers that change the model call takeModel first,
// because the redraw that follows would otherwise overwrite what the person has just entered.
// Finish on the last page hands the model to the component; Cancel closes the dialog without that
// step.
QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// The label is made without a parent; the page layout it is added to gives it one, and with that
// an owner.
QLabel *heading(const char *text)
{
    auto *label = new QLabel(QString::fromUtf8(text));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QLabel *note(const char *text)
{
    auto *label = new QLabel(QString::fromUtf8(text));
    label->setWordWrap(true);
    return label;
}

} // namespace

// The component is kept by reference, so it must outlive the dialog. The model is a member and
// lives as long as the wizard.
TwizFileZip::TwizFileZip(TMVZipComponent &zip, QWidget *parent)
    : QDialog(parent)
    , m_zip(zip)
{
    setObjectName(QStringLiteral("wizFileZip"));
    pages = new QStackedWidget(this);

    // Page 1: the archive and the action.
    auto *archive = new QWidget;
    auto *a = new QVBoxLayout(archive);
    a->addWidget(note("This wizard will help you create a zip file containing one or more compressed files."));
    a->addWidget(heading("Zip Filename:"));
    a->addWidget(note("Create or open an existing zip file."));
    auto *nameRow = new QHBoxLayout;
    edFilename = new QLineEdit;
    edFilename->setObjectName(QStringLiteral("edFilename"));
    btnNewZip = new QToolButton;
    btnNewZip->setObjectName(QStringLiteral("btnNewZip"));
    btnNewZip->setText(QStringLiteral("New"));
    btnNewZip->setToolTip(QStringLiteral("Create a new Zip file"));
    btnOpenZip = new QToolButton;
    btnOpenZip->setObjectName(QStringLiteral("btnOpenZip"));
    btnOpenZip->setText(QStringLiteral("Open"));
    btnOpenZip->setToolTip(QStringLiteral("Open an existing Zip file"));
    nameRow->addWidget(edFilename, 1);
    nameRow->addWidget(btnNewZip);
    nameRow->addWidget(btnOpenZip);
    a->addLayout(nameRow);
    a->addWidget(heading("Action:"));
    a->addWidget(note("How should files be added to the zip file?"));
    // Button k stands for TFileZipAction(k) in showModel and takeModel, so these labels must keep
    // the order of the enum's values. The doubled ampersand shows as a single one; alone it would
    // mark a shortcut key.
    const char *actions[] = {"Add && replace files", "Freshen existing files", "Update and add files"};
    for (int k = 0; k < 3; ++k) {
        rbAction[k] = new QRadioButton(QString::fromUtf8(actions[k]));
        rbAction[k]->setObjectName(QStringLiteral("rbAction%1").arg(k));
        a->addWidget(rbAction[k]);
    }
    a->addStretch();
    pages->addWidget(archive);

    // Page 2: the files.
    auto *files = new QWidget;
    auto *f = new QVBoxLayout(files);
    f->addWidget(heading("Add files:"));
    f->addWidget(note("Create a list of files that you want to add in your zip file."));
    lvFiles = new QTreeWidget;
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Path")});
    lvFiles->setRootIsDecorated(false);
    // Lets several rows be selected, so that Remove can take them out in one go.
    lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFiles->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    f->addWidget(lvFiles, 1);
    auto *fileButtons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("&Add"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnRemove = new QPushButton(QStringLiteral("&Remove"));
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    fileButtons->addWidget(btnAdd);
    fileButtons->addWidget(btnRemove);
    fileButtons->addStretch();
    f->addLayout(fileButtons);
    cbUsePaths = new QCheckBox(QStringLiteral("Save path names in zip file"));
    cbUsePaths->setObjectName(QStringLiteral("cbUsePaths"));
    cbRecurse = new QCheckBox(QStringLiteral("Recurse Folders"));
    cbRecurse->setObjectName(QStringLiteral("cbRecurse"));
    f->addWidget(cbUsePaths);
    f->addWidget(cbRecurse);
    pages->addWidget(files);

    // Page 3: the compression.
    auto *compression = new QWidget;
    auto *c = new QVBoxLayout(compression);
    c->addWidget(heading("Zip Compression:"));
    c->addWidget(note("Select the amount of compression you would like."));
    tbCompression = new QSlider(Qt::Horizontal);
    tbCompression->setObjectName(QStringLiteral("tbCompression"));
    // The slider clamps what it is given: a model value of 12 would show as 9, and takeModel would
    // then read back 9.
    tbCompression->setRange(0, 9);
    tbCompression->setTickPosition(QSlider::TicksBelow);
    tbCompression->setTickInterval(1);
    tbCompression->setPageStep(1);
    auto *ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("None")));
    ends->addStretch();
    ends->addWidget(new QLabel(QStringLiteral("Max")));
    c->addWidget(tbCompression);
    c->addLayout(ends);
    c->addStretch();
    pages->addWidget(compression);

    btnBack = new QPushButton(QStringLiteral("<  &Back"));
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("&Next  >"));
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);
    resize(480, 360);

    connect(btnNewZip, &QToolButton::clicked, this, &TwizFileZip::btnNewZipClick);
    connect(btnOpenZip, &QToolButton::clicked, this, &TwizFileZip::btnOpenZipClick);
    connect(btnAdd, &QPushButton::clicked, this, &TwizFileZip::btnAddClick);
    connect(btnRemove, &QPushButton::clicked, this, &TwizFileZip::btnRemoveClick);
    connect(btnBack, &QPushButton::clicked, this, &TwizFileZip::btnBackClick);
    connect(btnNext, &QPushButton::clicked, this, &TwizFileZip::btnNextClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject); // Esc cancels as well

    // Comes after all the controls exist, because showModel writes to them. The model is filled
    // from the component and the current folder first, then shown.
    m_model.FormShow(m_zip, QDir::currentPath().toStdString());
    showModel();
    showPage(0);
}

// Redraws from the model without takeModel, so entries already made in the controls would be
// replaced.
void TwizFileZip::SetDroppedFiles(const std::vector<std::string> &files)
{
    m_model.SetDroppedFiles(files);
    showModel();
}

// Takes the same model call as a file picked with the Open button, but with no file dialog.
void TwizFileZip::PresetArchive(const std::string &path)
{
    m_model.OpenZipChosen(path);
    showModel();
}

void TwizFileZip::showModel()
{
    setWindowTitle(q(m_model.Caption()));
    edFilename->setText(q(m_model.Filename));
    // The action serves as an array index and must be 0 to 2. The buttons share a parent, so
    // checking one unchecks the others.
    rbAction[int(m_model.Action)]->setChecked(true);
    rbAction[1]->setEnabled(m_model.ActionsEnabled);
    rbAction[2]->setEnabled(m_model.ActionsEnabled);
    cbUsePaths->setChecked(m_model.UsePaths);
    tbCompression->setValue(m_model.Compression);
    // Also sets cbRecurse, which is why that box is missing from the lines above.
    fillFiles();
}

void TwizFileZip::takeModel()
{
    m_model.Filename = edFilename->text().toStdString();
    // If no button is checked, the model keeps the action it had.
    for (int k = 0; k < 3; ++k)
        if (rbAction[k]->isChecked())
            m_model.Action = TFileZipAction(k);
    m_model.UsePaths = cbUsePaths->isChecked();
    m_model.Recurse = cbRecurse->isChecked();
    m_model.Compression = tbCompression->value();
}

// Rebuilds the list in the order of m_model.Rows(), so a row's position in the tree is its index
// in the model. btnRemoveClick depends on this; sorting the view would break it.
void TwizFileZip::fillFiles()
{
    lvFiles->clear();
    for (const TFileZipRow &row : m_model.Rows())
        new QTreeWidgetItem(lvFiles, {q(row.Filename), q(row.Path)});
    const bool folder = m_model.HasFolder();
    cbRecurse->setVisible(folder);
    // Without a folder the box is hidden and unchecked, even if Recurse is true in the model; the
    // next takeModel then stores false.
    cbRecurse->setChecked(folder && m_model.Recurse);
}

void TwizFileZip::showPage(int page)
{
    pages->setCurrentIndex(page);
    btnBack->setEnabled(page > 0);
    // With three pages, index 2 is the last and turns Next into Finish; going back to 1 restores
    // the label.
    btnNext->setText(page == pages->count() - 1 ? QStringLiteral("&Finish") : QStringLiteral("&Next  >"));
}

void TwizFileZip::btnNewZipClick()
{
    takeModel();
    QFileDialog dialog(this,
                       QStringLiteral("New Zip File"),
                       q(m_model.DialogFolder),
                       QStringLiteral("Zip file (*.zip);;All files (*.*)"));
    dialog.setObjectName(QStringLiteral("NewZipDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets one: "backup" becomes "backup.zip".
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string path = dialog.selectedFiles().front().toStdString();
    // A false result brings up the message, but showModel runs either way, so the controls match
    // whatever state the model ended in.
    if (!m_model.NewZipChosen(path))
        UI().MessageDlg("Unable to delete " + path, TMsgDlgType::mtError, TMsgDlgButtons::OK);
    showModel();
}

void TwizFileZip::btnOpenZipClick()
{
    takeModel();
    QFileDialog dialog(this,
                       QStringLiteral("Open Zip File"),
                       q(m_model.DialogFolder),
                       QStringLiteral("Zip file (*.zip);;All files (*.*)"));
    dialog.setObjectName(QStringLiteral("OpenZipDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Cancelling has already returned above, so the controls then stay as they were.
    m_model.OpenZipChosen(dialog.selectedFiles().front().toStdString());
    showModel();
}

void TwizFileZip::btnAddClick()
{
    // Saves the Recurse box before fillFiles sets it again from the model.
    takeModel();
    QFileDialog dialog(this, QStringLiteral("Add Files"), q(m_model.DialogFolder), QStringLiteral("All files (*)"));
    dialog.setObjectName(QStringLiteral("AddFilesDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<std::string> chosen;
    for (const QString &path : dialog.selectedFiles())
        chosen.push_back(path.toStdString());
    m_model.AddFiles(chosen);
    fillFiles();
}

void TwizFileZip::btnRemoveClick()
{
    takeModel();
    std::vector<size_t> rows;
    // The selection may not come in row order, so the indices can arrive as 3, 1. They all refer
    // to the list before any removal; with nothing selected the vector is empty.
    for (QTreeWidgetItem *item : lvFiles->selectedItems())
        rows.push_back(size_t(lvFiles->indexOfTopLevelItem(item)));
    m_model.RemoveRows(rows);
    fillFiles();
}

// No takeModel is needed: the pages stay alive in the stack, and their controls keep their
// contents.
void TwizFileZip::btnBackClick()
{
    if (pages->currentIndex() > 0)
        showPage(pages->currentIndex() - 1);
}

void TwizFileZip::btnNextClick()
{
    takeModel();
    const int page = pages->currentIndex();
    if (page == 0) {
        const bool valid = m_model.ValidateFilename();
        // Validation may have changed the name, so it is written back before the result is tested.
        // An invalid name keeps the wizard on the first page, and later pages are reached only
        // through this check.
        edFilename->setText(q(m_model.Filename));
        if (!valid) {
            UI().MessageDlg(TFileZipWizardModel::InvalidFilenameText, TMsgDlgType::mtError, TMsgDlgButtons::OK);
            return;
        }
    }
    if (page < pages->count() - 1) {
        showPage(page + 1);
        return;
    }
    // Runs before accept, so the component is already configured when exec returns to the caller.
    m_model.Finish(m_zip);
    accept();
}
