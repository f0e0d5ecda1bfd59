// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVdlgEditProfile.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/MVRuleWidgets.h"

namespace
{

// Edits the download profiles, with the list on the left, the rules of the selected profile on the
// right and the values of both in m_model. showList and showModel carry the model to the controls,
// and readControls carries plain controls back. A handler therefore reads the controls before it
// lets the model act, and shows the result afterwards; deletion is the exception and reads
// nothing. While m_showing is set the code itself is filling controls, and the handlers for
// selection, renaming and rule changes return at once.
QLabel *heading(const char *text, QWidget *parent)
{
    auto *label = new QLabel(QLatin1String(text), parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Radio buttons with the same parent exclude each other, so the parent given here also decides the
// group. Both strings are taken as Latin-1.
QRadioButton *radio(const char *name, const char *caption, QWidget *parent)
{
    auto *b = new QRadioButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// m_model is a member and exists before this body runs, so buildRules can hand its rules to the
// boxes it creates. FormCreate and showList come last, when the controls they need are there.
TdlgEditProfile::TdlgEditProfile(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgEditProfile"));
    setWindowTitle(QStringLiteral("Profiles Editor"));
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    left->addWidget(heading(" Profiles ( Download Methods)", this));
    lvProfiles = new QListWidget(this);
    lvProfiles->setObjectName(QStringLiteral("lvProfiles"));
    // These triggers only work on items that carry the editable flag, which showList sets on each
    // one.
    lvProfiles->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    lvProfiles->setFixedWidth(190);
    left->addWidget(lvProfiles, 1);
    auto *listButtons = new QHBoxLayout;
    btnProfileNew = new QPushButton(QStringLiteral("New"), this);
    btnProfileNew->setObjectName(QStringLiteral("btnProfileNew"));
    btnProfileDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnProfileDelete->setObjectName(QStringLiteral("btnProfileDelete"));
    listButtons->addWidget(btnProfileNew);
    listButtons->addWidget(btnProfileDelete);
    left->addLayout(listButtons);
    layout->addLayout(left);

    auto *right = new QVBoxLayout;
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox1"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildRules());
    right->addWidget(scroll, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(btnClose);
    right->addLayout(bottom);
    layout->addLayout(right, 1);
    resize(760, 600);

    // The list is still empty here. When showList fills it below, these signals do fire, but
    // m_showing keeps them from reaching the model.
    connect(lvProfiles, &QListWidget::currentRowChanged, this, &TdlgEditProfile::lvProfilesChange);
    connect(lvProfiles, &QListWidget::itemChanged, this, &TdlgEditProfile::lvProfilesEdited);
    connect(btnProfileNew, &QPushButton::clicked, this, &TdlgEditProfile::btnProfileNewClick);
    connect(btnProfileDelete, &QPushButton::clicked, this, &TdlgEditProfile::btnProfileDeleteClick);
    // There is no OK button: edits go to the model as they are made, and closing only ends the
    // dialog.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    m_model.FormCreate();
    showList();
}

// Builds the right-hand side and connects its controls to Dirty. The file type tree and the two
// filter boxes are given the model's own Tree, Inc and Ex, which is why readControls has no lines
// for them and showModel only calls their Show.
QWidget *TdlgEditProfile::buildRules()
{
    auto *w = new QWidget(this);
    auto *layout = new QVBoxLayout(w);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(heading("Profile Name:", w));
    edProfileName = new QLineEdit(w);
    edProfileName->setObjectName(QStringLiteral("edProfileName"));
    edProfileName->setReadOnly(true);
    nameRow->addWidget(edProfileName, 1);
    layout->addLayout(nameRow);

    layout->addWidget(heading("File Types:", w));
    layout->addWidget(new QLabel(QStringLiteral("Retrieve the following filetypes"), w));
    FileTypes = new mv::FileTypeTreeBox(m_model.Rules.Tree, w);
    layout->addWidget(FileTypes);

    layout->addWidget(heading("Depth of retreival:", w));
    layout->addWidget(new QLabel(QStringLiteral("How many levels of this site would you like to retrieve?"), w));
    auto *depth = new QGridLayout;
    rbThisPageOnly = radio("rbThisPageOnly", "This page only", w);
    rbThisPageAnd = radio("rbThisPageAnd", "This page and", w);
    rbAllLevels = radio("rbAllLevels", "All levels", w);
    edLevels = new QSpinBox(w);
    edLevels->setObjectName(QStringLiteral("edLevels"));
    // This is the usual range; showModel raises the upper end for a profile with more levels.
    edLevels->setRange(1, 20);
    depth->addWidget(rbThisPageOnly, 0, 0);
    depth->addWidget(rbThisPageAnd, 1, 0);
    depth->addWidget(edLevels, 1, 1);
    depth->addWidget(new QLabel(QStringLiteral("level/s"), w), 1, 2);
    depth->addWidget(rbAllLevels, 2, 0);
    depth->setColumnStretch(3, 1);
    // setLayout moves the three depth buttons from w into this box, so they form a group of their
    // own.
    auto *depthBox = new QWidget(w);
    depthBox->setLayout(depth);
    layout->addWidget(depthBox);

    // The position in these arrays is the number kept in PageLocation and ResourceLocation: 0 for
    // directory, 1 for site, 2 for anywhere. Another order would change what stored numbers mean.
    const char *const captions[3] = {"Current directory", "Current site", "Anywhere"};
    const char *const suffix[3] = {"Directory", "Site", "Anywhere"};
    // Adds one row of three buttons and returns them through out. Each row has its own box as
    // parent, so a page choice does not clear the resource choice. The object name is prefix plus
    // suffix, as in "rbPage" and "Site" for rbPageSite.
    auto locations = [&](const char *title, const char *text, const char *prefix, QRadioButton *out[3]) {
        layout->addWidget(heading(title, w));
        layout->addWidget(new QLabel(QLatin1String(text), w));
        auto *box = new QWidget(w);
        auto *row = new QHBoxLayout(box);
        for (int k = 0; k < 3; ++k) {
            out[k] = radio("", captions[k], box);
            out[k]->setObjectName(QLatin1String(prefix) + QLatin1String(suffix[k]));
            row->addWidget(out[k]);
        }
        row->addStretch(1);
        layout->addWidget(box);
    };
    locations("Page Location:", "Pages must be within:", "rbPage", rbPageLocation);
    locations("Resource Location:", "Resources (images, sounds etc..) must be within:", "rbResource", rbResourceLocation);

    IncFilters = new mv::URLFilterBox(
        m_model.Rules.Inc,
        QStringLiteral("URL Filter - Include:"),
        QStringLiteral("URL's MUST contain characters, words or phrases from at least one of the following groups."),
        w);
    ExFilters = new mv::URLFilterBox(
        m_model.Rules.Ex,
        QStringLiteral("URL Filter - Exclude:"),
        QStringLiteral("URL's MUST NOT contain characters, words or phrases from at least one of the following groups."),
        w);
    layout->addWidget(IncFilters);
    layout->addWidget(ExFilters);

    layout->addWidget(heading("Auto-Rename:", w));
    cbRename = new QCheckBox(QStringLiteral("Automatically rename Zip files to Start Page Title"), w);
    cbRename->setObjectName(QStringLiteral("cbRename"));
    cbRename->setToolTip(QStringLiteral("Upon completion Movrel will rename the zip file to the title of the first web page."));
    layout->addWidget(cbRename);
    layout->addWidget(heading("Modern Web:", w));
    cbModernWeb = new QCheckBox(QStringLiteral("Modern Web (HTTPS, style sheets, frames and media)"), w);
    cbModernWeb->setObjectName(QStringLiteral("cbModernWeb"));
    layout->addWidget(cbModernWeb);
    layout->addStretch(1);

    // clicked comes only from the user, not from setChecked. The spin box's valueChanged also
    // comes when code sets the value, so for that one Dirty depends on m_showing.
    for (QRadioButton *b : {rbThisPageOnly, rbThisPageAnd, rbAllLevels, rbPageLocation[0], rbPageLocation[1],
                            rbPageLocation[2], rbResourceLocation[0], rbResourceLocation[1], rbResourceLocation[2]})
        connect(b, &QRadioButton::clicked, this, &TdlgEditProfile::Dirty);
    connect(edLevels, &QSpinBox::valueChanged, this, &TdlgEditProfile::Dirty);
    connect(cbRename, &QCheckBox::clicked, this, &TdlgEditProfile::Dirty);
    connect(cbModernWeb, &QCheckBox::clicked, this, &TdlgEditProfile::Dirty);
    connect(FileTypes, &mv::FileTypeTreeBox::changed, this, &TdlgEditProfile::Dirty);
    connect(IncFilters, &mv::URLFilterBox::changed, this, &TdlgEditProfile::Dirty);
    connect(ExFilters, &mv::URLFilterBox::changed, this, &TdlgEditProfile::Dirty);
    return w;
}

void TdlgEditProfile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TdlgEditProfile::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The event arrives both when the window becomes active and when it stops being so; only the
    // first is wanted.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

// Reached from the show event as well as from activation, so it can run more than once while the
// dialog opens.
void TdlgEditProfile::FormActivate()
{
    m_model.FormActivate();
}

// Rebuilds the list in the order of m_model.Profiles. Rows and model indexes must agree, because
// Selected is used as a row here and the row is passed to Select.
void TdlgEditProfile::showList()
{
    // The earlier value is put back at the end instead of false, so a call made while controls are
    // already being filled leaves the guard up.
    const bool was = m_showing;
    m_showing = true;
    lvProfiles->clear();
    for (const std::string &name : m_model.Profiles) {
        auto *item = new QListWidgetItem(QString::fromStdString(name), lvProfiles);
        // Changing the flags of an item already in the list emits itemChanged, which would look
        // like a rename without the guard.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    lvProfiles->setCurrentRow(m_model.Selected);
    m_showing = was;
}

// Copies the controls into m_model.Rules. The profile name is read-only here and is not copied;
// renaming goes through the list.
void TdlgEditProfile::readControls()
{
    mv::RuleValues &r = m_model.Rules;
    r.Rename = cbRename->isChecked();
    r.ModernWeb = cbModernWeb->isChecked();
    // With neither of the first two buttons checked, the result is AllLevels.
    r.DepthChoice = rbThisPageOnly->isChecked()  ? mv::RuleValues::ThisPageOnly
                    : rbThisPageAnd->isChecked() ? mv::RuleValues::ThisPageAnd
                                                 : mv::RuleValues::AllLevels;
    r.Levels = edLevels->value();
    // If no button of a row is checked, the model keeps the location it had.
    for (int k = 0; k < 3; ++k) {
        if (rbPageLocation[k]->isChecked())
            r.PageLocation = k;
        if (rbResourceLocation[k]->isChecked())
            r.ResourceLocation = k;
    }
}

void TdlgEditProfile::showModel()
{
    const bool was = m_showing;
    m_showing = true;
    const mv::RuleValues &r = m_model.Rules;
    edProfileName->setText(QString::fromStdString(m_model.edProfileName));
    cbRename->setChecked(r.Rename);
    cbModernWeb->setChecked(r.ModernWeb);
    FileTypes->Show();
    IncFilters->Show();
    ExFilters->Show();
    // Qt ignores unchecking the checked button of an exclusive group, so the old choice goes off
    // when the new one is checked. This works because one of the three conditions holds for each
    // valid depth.
    rbThisPageOnly->setChecked(r.DepthChoice == mv::RuleValues::ThisPageOnly);
    rbThisPageAnd->setChecked(r.DepthChoice == mv::RuleValues::ThisPageAnd);
    rbAllLevels->setChecked(r.DepthChoice == mv::RuleValues::AllLevels);
    // The maximum goes first, as the spin box would cut a larger value down and readControls would
    // then store the cut one. For 35 levels the maximum becomes 35; for 5 it is 20 again.
    edLevels->setMaximum(std::max(20, r.Levels));
    edLevels->setValue(r.Levels);
    // The locations are used as array indexes, so the model has to keep them within 0 to 2.
    rbPageLocation[r.PageLocation]->setChecked(true);
    rbResourceLocation[r.ResourceLocation]->setChecked(true);
    m_showing = was;
}

void TdlgEditProfile::lvProfilesChange()
{
    if (m_showing)
        return;
    // The controls still show the profile being left, so they are read before Select moves on;
    // afterwards they would be written over the new profile's rules.
    readControls();
    m_model.Select(lvProfiles->currentRow());
    showModel();
}

// Brings the model's rules up to date first, so that what is marked as changed already holds the
// new values.
void TdlgEditProfile::Dirty()
{
    if (m_showing)
        return;
    readControls();
    m_model.MarkDirty();
}

void TdlgEditProfile::btnProfileNewClick()
{
    readControls();
    m_model.btnProfileNewClick();
    showList();
    showModel();
    // The name editor opens last, since showList replaces the items and would take an open editor
    // with them. There may be no current item, so the pointer is tested.
    if (QListWidgetItem *item = lvProfiles->currentItem())
        lvProfiles->editItem(item);
}

void TdlgEditProfile::lvProfilesEdited(QListWidgetItem *item)
{
    // itemChanged reports any change to an item, not just a new name, and only the selected
    // profile can be renamed.
    if (m_showing || lvProfiles->row(item) != m_model.Selected)
        return;
    readControls();
    // The text is taken now because showList deletes the item. The rebuilt list then shows the
    // name that the model holds, which need not be the one typed.
    m_model.lvProfilesEdited(item->text().toStdString());
    showList();
    showModel();
}

// The controls are not read first, as they show the profile that is to go. Both sides are then
// filled from whatever the model has selected afterwards.
void TdlgEditProfile::btnProfileDeleteClick()
{
    m_model.btnProfileDeleteClick();
    showList();
    showModel();
}
