// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVdlgEditTask.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QStyle>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "ui/MVDropDownComboBox.h"
#include "ui/MVRuleWidgets.h"
#include "ui/MVSchedule.h"
#include "ui/MVdlgUserNamePassword.h"

namespace
{

// Edits one download task on a stack of pages chosen from a list, with m_model holding the values.
// SetTask comes first, the first show event loads the model, and showModel fills the controls.
// After that most handlers follow one path: readControls brings the whole dialog into the model,
// the model acts, and the controls concerned are shown again. m_showing marks the time when code
// fills controls, so that their signals are not taken for user edits. OK closes the dialog only if
// the model agrees.
const char *const PageNames[] = {"Starting address",
                                 "Save to",
                                 "Filetypes",
                                 "Followed Links",
                                 "Followed Links (Adv)",
                                 "URL Filters",
                                 "Schedule"};

// The model keeps its text as UTF-8 in std::string and the controls use QString; this function and
// the next convert between them.
QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

std::string s(const QString &q)
{
    return q.toStdString();
}

// The parent also sets the group, since radio buttons under one parent exclude each other.
QRadioButton *radio(const char *name, const char *caption, QWidget *parent)
{
    auto *b = new QRadioButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Fills out[0] to out[2] with directory, site and anywhere, the same numbers that readControls
// stores as the location. The group box is the parent of its buttons, so the page and resource
// groups stay independent. With the prefix "rbResource" the second button is named rbResourceSite.
QGroupBox *locationGroup(const char *title, const char *prefix, const char *const captions[3], QRadioButton *out[3], QWidget *parent)
{
    auto *box = new QGroupBox(QLatin1String(title), parent);
    auto *layout = new QVBoxLayout(box);
    const char *const suffix[3] = {"Directory", "Site", "Anywhere"};
    for (int k = 0; k < 3; ++k) {
        out[k] = new QRadioButton(QLatin1String(captions[k]), box);
        out[k]->setObjectName(QLatin1String(prefix) + QLatin1String(suffix[k]));
        layout->addWidget(out[k]);
    }
    return box;
}

} // namespace

// The pages are built before the connections, because cmbURL is created by buildStartPage. The
// model's FormCreate follows, and its profile names and intranet folder are put into the controls
// at once; the task's own values wait for the first show.
TdlgEditTask::TdlgEditTask(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgEditTask"));
    setWindowTitle(QStringLiteral("Edit Task"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    edTaskName = new QLineEdit(this);
    edTaskName->setObjectName(QStringLiteral("edTaskName"));
    cmbTaskCategory = new QComboBox(this);
    cmbTaskCategory->setObjectName(QStringLiteral("cmbTaskCategory"));
    cmbTaskCategory->setEditable(true);
    // Typed text is not added to the list by Enter; the entries come from the model's categories
    // each time showModel runs.
    cmbTaskCategory->setInsertPolicy(QComboBox::NoInsert);
    cmbProfile = new QComboBox(this);
    cmbProfile->setObjectName(QStringLiteral("cmbProfile"));
    top->addWidget(new QLabel(QStringLiteral("Task Name:"), this), 0, 0);
    top->addWidget(edTaskName, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Category:"), this), 0, 2);
    top->addWidget(cmbTaskCategory, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("Profile:"), this), 0, 4);
    top->addWidget(cmbProfile, 0, 5);
    top->setColumnStretch(1, 2);
    top->setColumnStretch(3, 1);
    top->setColumnStretch(5, 1);
    layout->addLayout(top);

    auto *middle = new QHBoxLayout;
    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    for (const char *name : PageNames)
        ListView1->addItem(QLatin1String(name));
    ListView1->setFixedWidth(150);
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The pages must be added in the order of PageNames, because ListView1Change uses the list row
    // as the page index. Row 3, "Followed Links", has to meet buildLinksPage.
    PageControl1->addWidget(buildStartPage());
    PageControl1->addWidget(buildSaveToPage());
    PageControl1->addWidget(buildFileTypesPage());
    PageControl1->addWidget(buildLinksPage());
    PageControl1->addWidget(buildAdvancedPage());
    PageControl1->addWidget(buildFiltersPage());
    PageControl1->addWidget(buildSchedulePage());
    middle->addWidget(ListView1);
    middle->addWidget(PageControl1, 1);
    layout->addLayout(middle, 1);

    auto *buttons = new QHBoxLayout;
    btnReset = new QPushButton(QStringLiteral("&Reset"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnReset);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // Created once and kept, as its two edits hold the user name and password between calls;
    // readControls and showModel use them like controls of this dialog.
    Account = new TdlgUserNamePassword(this);

    connect(ListView1, &QListWidget::currentRowChanged, this, &TdlgEditTask::ListView1Change);
    connect(btnReset, &QPushButton::clicked, this, &TdlgEditTask::btnResetClick);
    connect(btnOK, &QPushButton::clicked, this, &TdlgEditTask::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmbURL, &QComboBox::editTextChanged, this, &TdlgEditTask::cmbURLChange);
    // A change of category takes the same path as a change of address, so it can also update the
    // task name and the zip file name.
    connect(cmbTaskCategory, &QComboBox::editTextChanged, this, &TdlgEditTask::cmbURLChange);
    // activated comes only from a choice by the user. With currentIndexChanged, selecting the name
    // in showModel would load the profile again.
    connect(cmbProfile, &QComboBox::activated, this, &TdlgEditTask::cmbProfileChange);
    resize(720, 460);

    // FormCreate
    m_model.FormCreate();
    // The profile list is filled only here; later code just selects a name in it.
    for (const std::string &name : m_model.Profiles)
        cmbProfile->addItem(q(name));
    edIntranetFolder->setText(q(m_model.edIntranetFolder));
    ListView1->setCurrentRow(0);
}

TdlgEditTask::~TdlgEditTask() = default;

// Starts a page with a large heading and, if text is not null, a wrapped note. Callers add their
// controls through w->layout(), which several cast to QVBoxLayout, so the layout type must not
// change.
QWidget *TdlgEditTask::page(const char *heading, const char *text)
{
    auto *w = new QWidget(this);
    auto *layout = new QVBoxLayout(w);
    auto *title = new QLabel(QLatin1String(heading), w);
    QFont bold = title->font();
    bold.setBold(true);
    // The heading is scaled from the default font, so 10 points become 13.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    layout->addWidget(title);
    if (text) {
        auto *note = new QLabel(QLatin1String(text), w);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    return w;
}

QWidget *TdlgEditTask::buildStartPage()
{
    QWidget *w = page("Starting Address", "Enter the starting address  (URL) for the page or website you wish to download.");
    auto *layout = static_cast<QVBoxLayout *>(w->layout());
    layout->addWidget(new QLabel(QStringLiteral("Starting URL:"), w));
    cmbURL = new mv::DropDownComboBox(w);
    cmbURL->setObjectName(QStringLiteral("cmbURL"));
    cmbURL->setEditable(true);
    cmbURL->setInsertPolicy(QComboBox::NoInsert);
    // The recent addresses are fetched each time the list is opened, not when the page is built.
    cmbURL->onDropDown = [this] { cmbURLDropDown(); };
    layout->addWidget(cmbURL);
    auto *row = new QHBoxLayout;
    cbUserNamePassword = new QCheckBox(QStringLiteral("Site requires a password"), w);
    cbUserNamePassword->setObjectName(QStringLiteral("cbUserNamePassword"));
    btnUserNamePassword = new QPushButton(QStringLiteral("User Name/Password..."), w);
    btnUserNamePassword->setObjectName(QStringLiteral("btnUserNamePassword"));
    row->addWidget(cbUserNamePassword);
    row->addStretch(1);
    row->addWidget(btnUserNamePassword);
    layout->addLayout(row);
    layout->addStretch(1);
    // clicked is used so that setChecked in showModel does not bring up the account dialog.
    connect(cbUserNamePassword, &QCheckBox::clicked, this, &TdlgEditTask::cbUserNamePasswordClick);
    connect(btnUserNamePassword, &QPushButton::clicked, this, &TdlgEditTask::btnUserNamePasswordClick);
    return w;
}

QWidget *TdlgEditTask::buildSaveToPage()
{
    QWidget *w = page("Save to", "Movrel gives you two methods of saving downloaded websites and files.");
    auto *layout = static_cast<QVBoxLayout *>(w->layout());
    // rbIntranet and rbZip both have the page as parent, which makes them exclusive although they
    // sit far apart in the layout.
    rbIntranet = radio("rbIntranet", "Download this Website to your Personal Intranet", w);
    layout->addWidget(rbIntranet);
    auto *row = new QHBoxLayout;
    edIntranetFolder = new QLineEdit(w);
    edIntranetFolder->setObjectName(QStringLiteral("edIntranetFolder"));
    edIntranetFolder->setToolTip(QStringLiteral("Enter the full path.of your local Intranet Folder"));
    btnNewIntranet = new QToolButton(w);
    btnNewIntranet->setObjectName(QStringLiteral("btnNewIntranet"));
    btnNewIntranet->setText(QStringLiteral("..."));
    btnNewIntranet->setToolTip(QStringLiteral("Select a folder."));
    row->addSpacing(20);
    row->addWidget(edIntranetFolder, 1);
    row->addWidget(btnNewIntranet);
    layout->addLayout(row);
    auto *note = new QLabel(QStringLiteral("Download and save files directly to this location without compression. This "
                                           "can be your default Personal  Intranet or any other directory on your system."),
                            w);
    note->setWordWrap(true);
    note->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(note);
    layout->addSpacing(10);
    rbZip = radio("rbZip", "Download and Zip this Website", w);
    layout->addWidget(rbZip);
    auto *zipText = new QLabel(QStringLiteral("Download and compress files to this Zip file:"), w);
    zipText->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(zipText);
    auto *zipRow = new QHBoxLayout;
    edFileName = new QLineEdit(w);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setToolTip(QStringLiteral("Enter a name for the zip file including its full path."));
    zipRow->addSpacing(20);
    zipRow->addWidget(edFileName, 1);
    layout->addLayout(zipRow);
    auto *zipButtons = new QHBoxLayout;
    btnNewZip = new QPushButton(QStringLiteral("New Zip File"), w);
    btnNewZip->setObjectName(QStringLiteral("btnNewZip"));
    btnOpenZip = new QPushButton(QStringLiteral("Open Zip File"), w);
    btnOpenZip->setObjectName(QStringLiteral("btnOpenZip"));
    cbRename = new QCheckBox(QStringLiteral("Rename zip file to start page title"), w);
    cbRename->setObjectName(QStringLiteral("cbRename"));
    cbRename->setToolTip(QStringLiteral("Upon completion Movrel will rename the zip file to the title of the first web page."));
    zipButtons->addSpacing(20);
    zipButtons->addWidget(cbRename);
    zipButtons->addStretch(1);
    zipButtons->addWidget(btnNewZip);
    zipButtons->addWidget(btnOpenZip);
    layout->addLayout(zipButtons);
    layout->addStretch(1);
    // Both buttons use one handler, as it looks at the state of both. The destination is not a
    // profile rule, so these clicks leave the chosen profile alone.
    connect(rbIntranet, &QRadioButton::clicked, this, &TdlgEditTask::rbIntranetClick);
    connect(rbZip, &QRadioButton::clicked, this, &TdlgEditTask::rbIntranetClick);
    connect(btnNewIntranet, &QToolButton::clicked, this, &TdlgEditTask::btnNewIntranetClick);
    connect(btnNewZip, &QPushButton::clicked, this, &TdlgEditTask::btnNewZipClick);
    connect(btnOpenZip, &QPushButton::clicked, this, &TdlgEditTask::btnOpenZipClick);
    // Unlike the rest of this page, renaming is part of the rules, so changing it goes through
    // SetCustomProfile.
    connect(cbRename, &QCheckBox::clicked, this, &TdlgEditTask::SetCustomProfile);
    return w;
}

QWidget *TdlgEditTask::buildFileTypesPage()
{
    QWidget *w = page("Select Filetypes", "Select the filetypes you wish to retrieve during this download task.");
    // The box works with the model's Tree and reports edits through changed; readControls
    // therefore does not copy the file types.
    FileTypes = new mv::FileTypeTreeBox(m_model.Rules.Tree, w);
    w->layout()->addWidget(FileTypes);
    connect(FileTypes, &mv::FileTypeTreeBox::changed, this, &TdlgEditTask::SetCustomProfile);
    return w;
}

QWidget *TdlgEditTask::buildLinksPage()
{
    QWidget *w = page("Followed Links - levels & location", nullptr);
    auto *layout = static_cast<QVBoxLayout *>(w->layout());
    static const char *const pageCaptions[3] = {"Within current directory", "Within current site", "Anywhere"};
    layout->addWidget(locationGroup("Followed page links - Location:", "rbPage", pageCaptions, rbPageLocation, w));
    auto *levels = new QGroupBox(QStringLiteral("Followed links - Levels"), w);
    auto *grid = new QGridLayout(levels);
    rbThisPageOnly = radio("rbThisPageOnly", "This page only", levels);
    rbThisPageAnd = radio("rbThisPageAnd", "This page and", levels);
    rbAllLevels = radio("rbAllLevels", "All levels", levels);
    edLevels = new QSpinBox(levels);
    edLevels->setObjectName(QStringLiteral("edLevels"));
    // The usual range; showRules extends it when the rules hold more levels.
    edLevels->setRange(1, 20);
    edLevels->setValue(1);
    grid->addWidget(rbThisPageOnly, 0, 0);
    grid->addWidget(rbThisPageAnd, 1, 0);
    grid->addWidget(edLevels, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("level/s"), levels), 1, 2);
    grid->addWidget(rbAllLevels, 2, 0);
    grid->setColumnStretch(3, 1);
    layout->addWidget(levels);
    static const char *const resourceCaptions[3] = {"Current directory", "Current site", "Anywhere"};
    layout->addWidget(locationGroup("Followed media links - Location", "rbResource", resourceCaptions, rbResourceLocation, w));
    layout->addStretch(1);
    // Each of these is a profile rule, so a click turns the selection into a custom profile.
    // clicked is not emitted by setChecked.
    for (QRadioButton *b : {rbPageLocation[0], rbPageLocation[1], rbPageLocation[2], rbThisPageOnly, rbThisPageAnd,
                            rbAllLevels, rbResourceLocation[0], rbResourceLocation[1], rbResourceLocation[2]})
        connect(b, &QRadioButton::clicked, this, &TdlgEditTask::SetCustomProfile);
    // valueChanged is also emitted when showRules sets the number; m_showing tells that case from
    // a user's change.
    connect(edLevels, &QSpinBox::valueChanged, this, &TdlgEditTask::SetCustomProfile);
    return w;
}

QWidget *TdlgEditTask::buildAdvancedPage()
{
    QWidget *w = page("Followed Links - Advanced",
                      "Do you want Movrel to extract and follow links from script code within HTML pages?  Note that "
                      "Movrel does not interperet Javascript or VBScript, so some links may be invalid or incorrect.");
    auto *layout = static_cast<QVBoxLayout *>(w->layout());
    cbAggressiveParser = new QCheckBox(QStringLiteral("Aggressive Parser"), w);
    cbAggressiveParser->setObjectName(QStringLiteral("cbAggressiveParser"));
    rbScriptOnly = radio("rbScriptOnly", "Aggressively extract and follow links from within <SCRIPT> tags only", w);
    rbEntirePage = radio("rbEntirePage", "Aggressively extract and follow all possible links from the entire page", w);
    // One of the two is checked from the start, in line with readControls, which stores 1 unless
    // rbEntirePage is checked.
    rbScriptOnly->setChecked(true);
    layout->addWidget(cbAggressiveParser);
    // The spacing in each row sets the two choices in from the check box they depend on.
    for (QRadioButton *b : {rbScriptOnly, rbEntirePage}) {
        b->setContentsMargins(20, 0, 0, 0);
        auto *row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(b, 1);
        layout->addLayout(row);
    }
    layout->addSpacing(12);
    cbModernWeb = new QCheckBox(QStringLiteral("Modern Web (HTTPS, style sheets, frames and media)"), w);
    cbModernWeb->setObjectName(QStringLiteral("cbModernWeb"));
    layout->addWidget(cbModernWeb);
    layout->addStretch(1);
    // This box has its own handler because it also enables or disables the two choices below it.
    connect(cbAggressiveParser, &QCheckBox::clicked, this, &TdlgEditTask::cbAggressiveParserClick);
    connect(rbScriptOnly, &QRadioButton::clicked, this, &TdlgEditTask::SetCustomProfile);
    connect(rbEntirePage, &QRadioButton::clicked, this, &TdlgEditTask::SetCustomProfile);
    connect(cbModernWeb, &QCheckBox::clicked, this, &TdlgEditTask::SetCustomProfile);
    return w;
}

QWidget *TdlgEditTask::buildFiltersPage()
{
    QWidget *w = page("URL Filters", "Filter URLs which do or don't contain particular characters, words or phrases.");
    // As with the file types, both filter boxes get the model's lists directly and need only Show
    // to refresh.
    IncFilters = new mv::URLFilterBox(
        m_model.Rules.Inc,
        QStringLiteral("URL Filter - Include:"),
        QStringLiteral("URL's MUST contain characters, words or phrases from one of the following groups."),
        w);
    ExFilters = new mv::URLFilterBox(
        m_model.Rules.Ex,
        QStringLiteral("URL Filter - Exclude:"),
        QStringLiteral("URL's MUST NOT contain characters, words or phrases from any of the following groups."),
        w);
    w->layout()->addWidget(IncFilters);
    w->layout()->addWidget(ExFilters);
    connect(IncFilters, &mv::URLFilterBox::changed, this, &TdlgEditTask::SetCustomProfile);
    connect(ExFilters, &mv::URLFilterBox::changed, this, &TdlgEditTask::SetCustomProfile);
    return w;
}

QWidget *TdlgEditTask::buildSchedulePage()
{
    QWidget *w = page("Schedule Task", "Schedule this task to start:");
    auto *layout = static_cast<QVBoxLayout *>(w->layout());
    rbScheduleNow = radio("rbScheduleNow", "Now", w);
    rbScheduleAt = radio("rbScheduleAt", "At:", w);
    rbDontSchedule = radio("rbDontSchedule", "Don't schedule this task", w);
    edSchedule = new QLineEdit(w);
    edSchedule->setObjectName(QStringLiteral("edSchedule"));
    // Read-only because the text is just a display; the time itself comes from the schedule dialog
    // and is kept in the model.
    edSchedule->setReadOnly(true);
    btnSchedule = new QToolButton(w);
    btnSchedule->setObjectName(QStringLiteral("btnSchedule"));
    btnSchedule->setText(QStringLiteral("..."));
    btnSchedule->setToolTip(QStringLiteral("Schedule"));
    layout->addWidget(rbScheduleNow);
    auto *row = new QHBoxLayout;
    row->addWidget(rbScheduleAt);
    row->addWidget(edSchedule, 1);
    row->addWidget(btnSchedule);
    layout->addLayout(row);
    layout->addWidget(rbDontSchedule);
    layout->addStretch(1);
    rbDontSchedule->setChecked(true);
    connect(rbScheduleNow, &QRadioButton::clicked, this, &TdlgEditTask::rbScheduleNowClick);
    // No showModel is needed here, as the click has already put the button into the state that the
    // model receives.
    connect(rbDontSchedule, &QRadioButton::clicked, this, [this] {
        readControls();
        m_model.Schedule = TdlgEditTaskModel::DontSchedule;
    });
    // readControls first stores ScheduleAt, since the button is already checked. edScheduleChange
    // can then alter that, and showModel moves the buttons to the final choice.
    connect(rbScheduleAt, &QRadioButton::clicked, this, [this] {
        readControls();
        // "At:" stands only with a time picked.
        m_model.edScheduleChange();
        showModel();
    });
    connect(btnSchedule, &QToolButton::clicked, this, &TdlgEditTask::btnScheduleClick);
    return w;
}

// Has to be called before the first show, because showEvent loads the model only once. Only the
// pointer is stored here, so the task must stay alive while the dialog uses it.
void TdlgEditTask::SetTask(TMVTask *task, const QString &caption)
{
    m_model.Task = task;
    m_model.Caption = s(caption);
    setWindowTitle(caption);
}

void TdlgEditTask::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loading happens once, so hiding the dialog and showing it again does not discard edits.
    // FormActivate below runs every time.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    FormActivate();
}

void TdlgEditTask::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Losing activation sends the same event, so the window's state is checked too.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TdlgEditTask::FormShow()
{
    m_model.FormShow();
    showModel();
}

void TdlgEditTask::FormActivate()
{
    ListView1->setCurrentRow(0);
    // If row 0 was already current, setCurrentRow emits nothing. The direct call makes sure that
    // the page and the arrow match in that case too.
    ListView1Change();
}

void TdlgEditTask::ListView1Change()
{
    const int row = ListView1->currentRow();
    // The row is -1 when the list has no current item, and the page then stays.
    if (row < 0)
        return;
    // The arrow stands only at the current row; the others get an empty icon, which removes the
    // one set before.
    for (int k = 0; k < ListView1->count(); ++k)
        ListView1->item(k)->setIcon(k == row ? style()->standardIcon(QStyle::SP_ArrowRight) : QIcon());
    PageControl1->setCurrentIndex(row);
}

// Copies the dialog into the model, hidden pages included, so that the model works with what is on
// screen. File types and URL filters are missing here because their boxes were given the model's
// data.
void TdlgEditTask::readControls()
{
    TdlgEditTaskModel &m = m_model;
    m.edTaskName = s(edTaskName->text());
    m.cmbTaskCategory = s(cmbTaskCategory->currentText());
    // With no profile selected this is an empty name.
    m.cmbProfile = s(cmbProfile->currentText());
    m.cmbURL = s(cmbURL->currentText());
    m.cbUserNamePassword = cbUserNamePassword->isChecked();
    m.edUserName = s(Account->edUserName->text());
    m.edPassword = s(Account->edPassword->text());
    // Neither button checked is a valid state and becomes NoDestination.
    m.Choice = rbIntranet->isChecked() ? TdlgEditTaskModel::Intranet
               : rbZip->isChecked()    ? TdlgEditTaskModel::Zip
                                       : TdlgEditTaskModel::NoDestination;
    m.edIntranetFolder = s(edIntranetFolder->text());
    m.edFileName = s(edFileName->text());
    mv::RuleValues &r = m.Rules;
    r.Rename = cbRename->isChecked();
    // A group without a checked button leaves the model's location unchanged.
    for (int k = 0; k < 3; ++k) {
        if (rbPageLocation[k]->isChecked())
            r.PageLocation = k;
        if (rbResourceLocation[k]->isChecked())
            r.ResourceLocation = k;
    }
    r.DepthChoice = rbThisPageOnly->isChecked()  ? mv::RuleValues::ThisPageOnly
                    : rbThisPageAnd->isChecked() ? mv::RuleValues::ThisPageAnd
                                                 : mv::RuleValues::AllLevels;
    r.Levels = edLevels->value();
    r.Aggressive = cbAggressiveParser->isChecked();
    // The choice is stored even while the aggressive parser is off: 2 for the entire page,
    // otherwise 1. showRules treats every value other than 2 as script only.
    r.ScriptChoice = rbEntirePage->isChecked() ? 2 : 1;
    r.ModernWeb = cbModernWeb->isChecked();
    m.Schedule = rbScheduleNow->isChecked()  ? TdlgEditTaskModel::ScheduleNow
                 : rbScheduleAt->isChecked() ? TdlgEditTaskModel::ScheduleAt
                                             : TdlgEditTaskModel::DontSchedule;
    // Only the text is read back. The start time has no control of its own and remains in
    // m_model.ScheduledStart.
    m.edSchedule = s(edSchedule->text());
}

// Fills the controls that belong to a profile. It relies on showModel having set m_showing,
// because changing edLevels emits valueChanged, which would otherwise end in SetCustomProfile.
void TdlgEditTask::showRules()
{
    const mv::RuleValues &r = m_model.Rules;
    cbRename->setChecked(r.Rename);
    FileTypes->Show();
    IncFilters->Show();
    ExFilters->Show();
    rbThisPageOnly->setChecked(r.DepthChoice == mv::RuleValues::ThisPageOnly);
    rbThisPageAnd->setChecked(r.DepthChoice == mv::RuleValues::ThisPageAnd);
    rbAllLevels->setChecked(r.DepthChoice == mv::RuleValues::AllLevels);
    // Raised before the value is set, or the spin box would cut it down and the next readControls
    // would lose the real number. 40 levels give a maximum of 40, while 3 levels give 20.
    edLevels->setMaximum(std::max(20, r.Levels));
    edLevels->setValue(r.Levels);
    // PageLocation and ResourceLocation serve as array indexes here and must lie between 0 and 2.
    rbPageLocation[r.PageLocation]->setChecked(true);
    rbResourceLocation[r.ResourceLocation]->setChecked(true);
    cbAggressiveParser->setChecked(r.Aggressive);
    (r.ScriptChoice == 2 ? rbEntirePage : rbScriptOnly)->setChecked(true);
    cbModernWeb->setChecked(r.ModernWeb);
}

void TdlgEditTask::showModel()
{
    // Restoring the earlier value instead of false keeps the guard up for a caller that had
    // already set it.
    const bool was = m_showing;
    m_showing = true;
    const TdlgEditTaskModel &m = m_model;
    edTaskName->setText(q(m.edTaskName));
    cmbTaskCategory->clear();
    for (const std::string &c : m.Categories)
        cmbTaskCategory->addItem(q(c));
    // Clearing and refilling the list can change the edit text, so the model's text is set after
    // that. It does not have to be one of the entries.
    cmbTaskCategory->setEditText(q(m.cmbTaskCategory));
    // findText gives -1 for a name not in the list, and the box then shows no selection.
    cmbProfile->setCurrentIndex(cmbProfile->findText(q(m.cmbProfile)));
    cmbURL->setEditText(q(m.cmbURL));
    cbUserNamePassword->setChecked(m.cbUserNamePassword);
    Account->edUserName->setText(q(m.edUserName));
    Account->edPassword->setText(q(m.edPassword));
    // Neither choice is a state of its own: both buttons are cleared.
    rbIntranet->setAutoExclusive(false);
    rbZip->setAutoExclusive(false);
    // While auto-exclusive is on, Qt refuses to uncheck the group's checked button. NoDestination
    // would then leave the previous choice standing.
    rbIntranet->setChecked(m.Choice == TdlgEditTaskModel::Intranet);
    rbZip->setChecked(m.Choice == TdlgEditTaskModel::Zip);
    // Switched on again once both states are set, so that a click on one button clears the other.
    rbIntranet->setAutoExclusive(true);
    rbZip->setAutoExclusive(true);
    edIntranetFolder->setText(q(m.edIntranetFolder));
    edFileName->setText(q(m.edFileName));
    showRules();
    (m.Schedule == TdlgEditTaskModel::ScheduleNow  ? rbScheduleNow
     : m.Schedule == TdlgEditTaskModel::ScheduleAt ? rbScheduleAt
                                                   : rbDontSchedule)
        ->setChecked(true);
    edSchedule->setText(q(m.edSchedule));
    // Must follow the setChecked calls, since it reads the buttons and not the model. Those calls
    // emit no clicked, so no handler would do it instead.
    enableControls();
    m_showing = was;
}

// Allows only the controls of the chosen destination; with no destination both sets are disabled.
// The two script choices follow the aggressive parser box.
void TdlgEditTask::enableControls()
{
    const bool intranet = rbIntranet->isChecked();
    const bool zip = rbZip->isChecked();
    edIntranetFolder->setEnabled(intranet);
    btnNewIntranet->setEnabled(intranet);
    // The element type is written out because the list mixes different widget classes, from which
    // it could not be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{edFileName, cbRename, btnNewZip, btnOpenZip})
        w->setEnabled(zip);
    rbScriptOnly->setEnabled(cbAggressiveParser->isChecked());
    rbEntirePage->setEnabled(cbAggressiveParser->isChecked());
}

void TdlgEditTask::btnResetClick()
{
    // The schedule page keeps what was chosen on it.
    readControls();
    // These three values are saved across FormShow, which loads the task's values into the model
    // again. The text and the start time are kept together with the choice so that they still
    // agree.
    const auto schedule = m_model.Schedule;
    const std::string text = m_model.edSchedule;
    const TDateTime start = m_model.ScheduledStart;
    m_model.FormShow();
    m_model.Schedule = schedule;
    m_model.edSchedule = text;
    m_model.ScheduledStart = start;
    showModel();
}

void TdlgEditTask::btnOKClick()
{
    readControls();
    const bool ok = m_model.btnOKClick();
    // Shown even when the model refuses, so that anything it changed is visible while the dialog
    // stays open.
    showModel();
    if (ok)
        accept();
}

// Runs for each change of the address or category text. Only the two names are written back: a
// full showModel would set the text being typed again and move its cursor.
void TdlgEditTask::cmbURLChange()
{
    if (m_showing)
        return;
    readControls();
    m_model.cmbURLChange();
    m_showing = true;
    edTaskName->setText(q(m_model.edTaskName));
    edFileName->setText(q(m_model.edFileName));
    // Plain false is enough, as the test at the top has shown that the guard was down.
    m_showing = false;
}

void TdlgEditTask::cmbURLDropDown()
{
    // The typed address is saved because clear also empties the edit text. The guard is needed
    // since both clear and setEditText emit editTextChanged, which would run cmbURLChange.
    const QString typed = cmbURL->currentText();
    m_showing = true;
    cmbURL->clear();
    // RecentURLs may be unset; the list is then just empty.
    if (RecentURLs)
        for (const std::string &url : RecentURLs())
            cmbURL->addItem(q(url));
    // Comes last, as adding entries can put the first of them into the edit.
    cmbURL->setEditText(typed);
    m_showing = false;
}

void TdlgEditTask::cbUserNamePasswordClick()
{
    // Unchecking asks nothing and leaves the stored user name and password in place.
    if (!cbUserNamePassword->isChecked())
        return;
    // The account dialog opens only if both fields are empty; a user name alone is enough to skip
    // it. If it is cancelled, the box is unchecked again, and setChecked does not call this
    // handler a second time.
    if (Account->edUserName->text().isEmpty() && Account->edPassword->text().isEmpty()
        && Account->exec() != QDialog::Accepted)
        cbUserNamePassword->setChecked(false);
}

void TdlgEditTask::btnUserNamePasswordClick()
{
    // Accepting the account dialog also turns the password option on; cancelling leaves the box as
    // it was.
    if (Account->exec() == QDialog::Accepted)
        cbUserNamePassword->setChecked(true);
}

// Only the enabled state changes at once. The model learns of the new destination at the next
// readControls.
void TdlgEditTask::rbIntranetClick()
{
    enableControls();
}

void TdlgEditTask::btnNewIntranetClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for Folder"), edIntranetFolder->text());
    // A cancelled dialog returns an empty string, and the folder already entered is kept.
    if (!folder.isEmpty())
        edIntranetFolder->setText(folder);
}

void TdlgEditTask::btnNewZipClick()
{
    // The dialog opens in the folder of the current zip file name.
    QFileDialog dialog(this, QStringLiteral("New Zip File"), QFileInfo(edFileName->text()).absolutePath());
    dialog.setObjectName(QStringLiteral("dlgNewZip"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Zip file (*.zip)"), QStringLiteral("All files (*.*)")});
    // A name typed without an extension gets this one, so "site" becomes "site.zip".
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().front();
    // The person agreed to overwrite it: the old archive goes at once.
    if (QFileInfo::exists(file))
        QFile::remove(file);
    edFileName->setText(file);
}

// Only picks a file that already exists and enters its name. In contrast to btnNewZipClick, the
// file is left as it is.
void TdlgEditTask::btnOpenZipClick()
{
    QFileDialog dialog(this, QStringLiteral("Open Zip File"), QFileInfo(edFileName->text()).absolutePath());
    dialog.setObjectName(QStringLiteral("dlgOpenZip"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Zip file (*.zip)"), QStringLiteral("All files (*.*)")});
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edFileName->setText(dialog.selectedFiles().front());
}

// readControls passes on the newly chosen name along with edits on other pages, so that showModel
// does not put older values back over them.
void TdlgEditTask::cmbProfileChange()
{
    readControls();
    m_model.cmbProfileChange();
    showModel();
}

// Called when the user changes a rule, since the values no longer match the named profile. The
// rules are already on screen, so only the profile box is updated from the model.
void TdlgEditTask::SetCustomProfile()
{
    if (m_showing)
        return;
    readControls();
    m_model.SetCustomProfile();
    // Here too false can be set at the end, because the method has returned above if the guard was
    // up.
    m_showing = true;
    cmbProfile->setCurrentIndex(cmbProfile->findText(q(m_model.cmbProfile)));
    m_showing = false;
}

void TdlgEditTask::cbAggressiveParserClick()
{
    // The two script choices must follow the box right away; SetCustomProfile itself refreshes
    // only the profile name.
    enableControls();
    SetCustomProfile();
}

void TdlgEditTask::btnScheduleClick()
{
    TdlgSchedule dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Read after the schedule dialog is accepted but before ScheduleChosen. readControls writes
    // Schedule and edSchedule from the old controls and would overwrite the new choice if it came
    // later.
    readControls();
    const TdlgScheduleModel &chosen = dialog.Model();
    const QLocale locale;
    // The text is for display, in the short format of the user's locale. Date and time go to the
    // model separately, so it does not have to parse this text.
    const QString text = locale.toString(mv::qDateOf(chosen.dtAtDate), QLocale::ShortFormat) + QLatin1Char(' ')
                         + locale.toString(mv::qTimeOf(chosen.dtAtTime), QLocale::ShortFormat);
    m_model.ScheduleChosen(chosen.dtAtDate, chosen.dtAtTime, s(text));
    showModel();
}

// The other pages are read first so that showModel does not undo their edits, and the schedule
// controls then take the state the model has settled on.
void TdlgEditTask::rbScheduleNowClick()
{
    readControls();
    m_model.rbScheduleNowClick();
    showModel();
}
