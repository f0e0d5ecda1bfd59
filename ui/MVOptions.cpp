// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/TMVApp.h"
#include "platform/MVUserInterface.h"
#include "ui/MVStatus.h"

namespace
{

// Converts UTF-8 text from the model into Qt's UTF-16 strings. It is the counterpart of s(), and
// text passes through this pair on its way between the model and the controls.
QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Gives the text back as UTF-8, the form in which the model holds its strings.
std::string s(const QString &q)
{
    return q.toStdString();
}

// The object name is the same word as the member it is stored in, so a control can be found by
// name. Captions are read as Latin-1, so a literal with characters outside ASCII would need
// another conversion. The parent owns the box.
QCheckBox *check(const char *name, const char *caption, QWidget *parent)
{
    auto *b = new QCheckBox(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Makes an empty, named line edit owned by its parent. The text comes later from showModel().
QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

} // namespace

// The order matters: the build functions assign the control members, so they must run before the
// connect calls that use those pointers. FormCreate() comes last because it writes to controls on
// all four pages.
TdlgOptions::TdlgOptions(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgOptions"));
    setWindowTitle(QStringLiteral("Movrel Options"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildGeneral(), QStringLiteral("General"));
    PageControl1->addTab(buildFolders(), QStringLiteral("Zip Folders"));
    PageControl1->addTab(buildConnection(), QStringLiteral("Connection"));
    PageControl1->addTab(buildIntranet(), QStringLiteral("Personal Intranet"));
    layout->addWidget(PageControl1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enter in a field without its own use for the key presses OK.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TdlgOptions::TransparentButton2Click);
    // Cancel goes straight to reject(), past readControls() and the model's Write().
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // clicked is sent only for the user's action, not for setChecked(). That is why showModel()
    // has to call cbProxyClick() itself.
    connect(cbProxy, &QCheckBox::clicked, this, &TdlgOptions::cbProxyClick);
    // textChanged also fires when the program sets the text, so the two folder handlers check the
    // model's Filling flag before they act.
    connect(edZipFolder, &QLineEdit::textChanged, this, &TdlgOptions::edZipFolderChange);
    connect(edUnzipFolder, &QLineEdit::textChanged, this, &TdlgOptions::edUnzipFolderChange);
    connect(btnURLHistoryClear, &QPushButton::clicked, this, &TdlgOptions::btnURLHistoryClearClick);
    connect(btnFileHistoryClear, &QPushButton::clicked, this, &TdlgOptions::btnFileHistoryClearClick);
    resize(520, 420);
    // Index 2 is the Connection page, counted from 0 in the order of the addTab calls above:
    // General 0, Zip Folders 1, Connection 2. Moving or inserting a page means changing this
    // number.
    m_model.ShowConnectionPage = [this] { PageControl1->setCurrentIndex(2); };
    FormCreate();
}

// Makes the "..." button that belongs to a folder field. The target must already exist and have
// its parent, because the button is created as its sibling and the click handler keeps the
// pointer.
QToolButton *TdlgOptions::folderButton(QLineEdit *target, const char *name)
{
    auto *b = new QToolButton(target->parentWidget());
    b->setObjectName(QLatin1String(name));
    b->setText(QStringLiteral("..."));
    connect(b, &QToolButton::clicked, this, [this, target] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for Folder"), target->text());
        // The chooser returns an empty string when it is cancelled, and the old path then stays. A
        // chosen folder goes in through setText(), so for the zip and unzip fields it also selects
        // their "Folder" radio button, as typing does.
        if (!folder.isEmpty())
            target->setText(folder);
    });
    return b;
}

// Builds the page and fills the members for its controls. The widget is created under the dialog
// and passes to the tab control when the constructor adds it as a page.
QWidget *TdlgOptions::buildGeneral()
{
    auto *w = new QWidget(this);
    auto *layout = new QVBoxLayout(w);
    auto *general = new QGroupBox(QStringLiteral("General Settings "), w);
    auto *grid = new QGridLayout(general);
    edMaxURLHistory = new QSpinBox(general);
    edMaxURLHistory->setObjectName(QStringLiteral("edMaxURLHistory"));
    edMaxFileHistory = new QSpinBox(general);
    edMaxFileHistory->setObjectName(QStringLiteral("edMaxFileHistory"));
    // The range also limits what showModel() can display: a model value of 150 is shown as 100,
    // and readControls() then takes 100 back into the model.
    for (QSpinBox *box : {edMaxURLHistory, edMaxFileHistory})
        box->setRange(0, 100);
    btnURLHistoryClear = new QPushButton(QStringLiteral("Clear"), general);
    btnURLHistoryClear->setObjectName(QStringLiteral("btnURLHistoryClear"));
    btnFileHistoryClear = new QPushButton(QStringLiteral("Clear"), general);
    btnFileHistoryClear->setObjectName(QStringLiteral("btnFileHistoryClear"));
    grid->addWidget(new QLabel(QStringLiteral("Max. URL's in recently typed URL's list:"), general), 0, 0);
    grid->addWidget(edMaxURLHistory, 0, 1);
    grid->addWidget(btnURLHistoryClear, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Max. files in recently opened files list:"), general), 1, 0);
    grid->addWidget(edMaxFileHistory, 1, 1);
    grid->addWidget(btnFileHistoryClear, 1, 2);
    cbZipLast = check("cbZipLast", "Zip files only after download has completed", general);
    cbNoAds = check("cbNoAds", "Turn off banner ad insertion", general);
    cbZipPropertiesFirst = check("cbZipPropertiesFirst", "Display Task Screen at startup", general);
    cbBeepOnCompletion = check("cbBeepOnCompletion", "Beep on task completion", general);
    cbFastMode = check("cbFastMode", "Fast Mode (no pauses between requests, parsed pages and zipped files)", general);
    // Rows 0 and 1 hold the two history limits, so the five check boxes take rows 2 to 6, each
    // across all three columns.
    int row = 2;
    for (QCheckBox *b : {cbZipLast, cbNoAds, cbZipPropertiesFirst, cbBeepOnCompletion, cbFastMode})
        grid->addWidget(b, row++, 0, 1, 3);
    layout->addWidget(general);
    auto *temp = new QGroupBox(QStringLiteral("Temporary Movrel Files "), w);
    auto *tempGrid = new QGridLayout(temp);
    edTempFolder = edit("edTempFolder", temp);
    tempGrid->addWidget(new QLabel(QStringLiteral("Specify a location in which to store temporary files:"), temp), 0, 0, 1, 2);
    tempGrid->addWidget(edTempFolder, 1, 0);
    tempGrid->addWidget(folderButton(edTempFolder, "btnTempFolder"), 1, 1);
    tempGrid->addWidget(new QLabel(QStringLiteral("NOTE: Temporary files are automatically deleted on exit."), temp), 2, 0, 1, 2);
    layout->addWidget(temp);
    layout->addStretch(1);
    return w;
}

// Builds the downloads folder group and two groups of the same shape, one for zipping and one for
// unzipping.
QWidget *TdlgOptions::buildFolders()
{
    auto *w = new QWidget(this);
    auto *layout = new QVBoxLayout(w);
    auto *downloads = new QGroupBox(QStringLiteral("Default Downloads Folder:"), w);
    auto *dg = new QGridLayout(downloads);
    edDownloadsFolder = edit("edDownloadsFolder", downloads);
    dg->addWidget(new QLabel(QStringLiteral("Specify the default folder for all Movrels"), downloads), 0, 0, 1, 2);
    dg->addWidget(edDownloadsFolder, 1, 0);
    dg->addWidget(folderButton(edDownloadsFolder, "btnDownloadsFolder"), 1, 1);
    layout->addWidget(downloads);
    // The last three parameters are references to pointers, so the lambda assigns the dialog's own
    // members. Both radio buttons get the same group box as parent, which makes them exclude each
    // other while the zip choice stays independent of the unzip choice.
    auto pair = [&](const char *title, const char *lastCaption, const char *lastName, const char *folderName,
                    const char *editName, const char *buttonName, QRadioButton *&last, QRadioButton *&folder,
                    QLineEdit *&folderEdit) {
        auto *box = new QGroupBox(QLatin1String(title), w);
        auto *g = new QGridLayout(box);
        last = new QRadioButton(QLatin1String(lastCaption), box);
        last->setObjectName(QLatin1String(lastName));
        folder = new QRadioButton(QStringLiteral("Folder"), box);
        folder->setObjectName(QLatin1String(folderName));
        folderEdit = edit(editName, box);
        g->addWidget(last, 0, 0, 1, 3);
        g->addWidget(folder, 1, 0);
        g->addWidget(folderEdit, 1, 1);
        // folderEdit has to be assigned before this call, since the button stores the pointer it
        // is given.
        g->addWidget(folderButton(folderEdit, buttonName), 1, 2);
        layout->addWidget(box);
    };
    pair("Default Zip Folder:", "Last Zip Folder", "rbLastZipFolder", "rbZipFolder", "edZipFolder", "btnZipFolder",
         rbLastZipFolder, rbZipFolder, edZipFolder);
    pair("Default Unzip Folder:", "Last Unzip Folder", "rbLastUnzipFolder", "rbUnzipFolder", "edUnzipFolder",
         "btnUnzipFolder", rbLastUnzipFolder, rbUnzipFolder, edUnzipFolder);
    layout->addStretch(1);
    return w;
}

// Builds the proxy, agent identity and certificate groups. The constructor connects cbProxy
// afterwards, so this page must exist by then.
QWidget *TdlgOptions::buildConnection()
{
    auto *w = new QWidget(this);
    auto *layout = new QVBoxLayout(w);
    auto *proxy = new QGroupBox(QStringLiteral("Proxy Server: "), w);
    auto *g = new QGridLayout(proxy);
    cbProxy = check("cbProxy", "Connect to the Internet using a proxy server", proxy);
    edAddress = edit("edAddress", proxy);
    edPort = edit("edPort", proxy);
    edPort->setMaximumWidth(70);
    edProxyUsername = edit("edProxyUsername", proxy);
    edProxyPassword = edit("edProxyPassword", proxy);
    // Only the display is masked: text() still returns the real password, which readControls()
    // relies on.
    edProxyPassword->setEchoMode(QLineEdit::Password);
    g->addWidget(cbProxy, 0, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("Address:"), proxy), 1, 0);
    g->addWidget(edAddress, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Port:"), proxy), 1, 2);
    g->addWidget(edPort, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Authorization (If proxy server requires a password):"), proxy), 2, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("Username:"), proxy), 3, 0);
    g->addWidget(edProxyUsername, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Password:"), proxy), 3, 2);
    g->addWidget(edProxyPassword, 3, 3);
    layout->addWidget(proxy);
    auto *agent = new QGroupBox(QStringLiteral("Agent Identity"), w);
    auto *ag = new QVBoxLayout(agent);
    auto *note = new QLabel(QStringLiteral("Some websites serve different pages for different browsing agents (Web "
                                           "Browsers) Use this option to 'trick' the web server into giving you the "
                                           "page you require."),
                            agent);
    note->setWordWrap(true);
    ag->addWidget(note);
    auto *row = new QHBoxLayout;
    cmbUserAgent = new QComboBox(agent);
    cmbUserAgent->setObjectName(QStringLiteral("cmbUserAgent"));
    // The list only offers suggestions. The user may type any identity, and readControls() takes
    // the current text, not an index.
    cmbUserAgent->setEditable(true);
    // Without this, pressing Enter on a typed identity would add it to the drop-down list.
    cmbUserAgent->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string &a : TdlgOptionsModel::UserAgents())
        cmbUserAgent->addItem(q(a));
    row->addWidget(new QLabel(QStringLiteral("Indentify Movrel as:"), agent));
    row->addWidget(cmbUserAgent, 1);
    ag->addLayout(row);
    layout->addWidget(agent);
    auto *secure = new QGroupBox(QStringLiteral("Secure Sites (Modern Web)"), w);
    auto *sg = new QGridLayout(secure);
    edCAFile = edit("edCAFile", secure);
    // A placeholder is not part of text(), so a field left alone is read back as an empty string.
    edCAFile->setPlaceholderText(QStringLiteral("empty: the system's certificates"));
    auto *caButton = new QToolButton(secure);
    caButton->setObjectName(QStringLiteral("btnCAFile"));
    caButton->setText(QStringLiteral("..."));
    // Works like folderButton() but picks a file, so it has its own handler. A cancelled chooser
    // leaves the present path in place.
    connect(caButton, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("CA File"), edCAFile->text(),
                                                          QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
        if (!file.isEmpty())
            edCAFile->setText(file);
    });
    sg->addWidget(new QLabel(QStringLiteral("Private certificate authority file for HTTPS:"), secure), 0, 0, 1, 2);
    sg->addWidget(edCAFile, 1, 0);
    sg->addWidget(caButton, 1, 1);
    layout->addWidget(secure);
    layout->addStretch(1);
    return w;
}

// Builds the page with the single intranet folder field and its browse button.
QWidget *TdlgOptions::buildIntranet()
{
    auto *w = new QWidget(this);
    auto *layout = new QVBoxLayout(w);
    auto *box = new QGroupBox(QStringLiteral("Local Intranet Folder:"), w);
    auto *g = new QGridLayout(box);
    edIntranetFolder = edit("edIntranetFolder", box);
    g->addWidget(new QLabel(QStringLiteral("Specify the default folder to use for your personal Intranet"), box), 0, 0, 1, 2);
    g->addWidget(edIntranetFolder, 1, 0);
    g->addWidget(folderButton(edIntranetFolder, "btnIntranetFolder"), 1, 1);
    layout->addWidget(box);
    layout->addStretch(1);
    return w;
}

// Runs once at the end of the constructor. The model has to load its values first, because
// showModel() only copies what the model holds.
void TdlgOptions::FormCreate()
{
    QPalette pal = palette();
    // Replaces just the Window colour in a copy of the present palette, so the other colour roles
    // stay as they were.
    pal.setColor(QPalette::Window, mv::themeColor(App().ColorLight));
    setPalette(pal);
    m_model.FormCreate();
    showModel();
}

// Copies the model into the controls. It overwrites whatever they show, so a caller that wants to
// keep the user's edits must call readControls() first, as FormActivate() does.
void TdlgOptions::showModel()
{
    const TdlgOptionsModel &m = m_model;
    // setText() calls the folder handlers at once. Without the flag, a model with rbLastZipFolder
    // set and a new zip path would end with rbZipFolder selected, because edZipFolderChange()
    // selects it. The flag must span both the radio buttons and the texts.
    m_model.Filling = true;
    cbZipLast->setChecked(m.cbZipLast);
    cbZipPropertiesFirst->setChecked(m.cbZipPropertiesFirst);
    cbBeepOnCompletion->setChecked(m.cbBeepOnCompletion);
    cbNoAds->setChecked(m.cbNoAds);
    cbFastMode->setChecked(m.cbFastMode);
    edTempFolder->setText(q(m.edTempFolder));
    (m.rbLastZipFolder ? rbLastZipFolder : rbZipFolder)->setChecked(true);
    (m.rbLastUnzipFolder ? rbLastUnzipFolder : rbUnzipFolder)->setChecked(true);
    edZipFolder->setText(q(m.edZipFolder));
    edUnzipFolder->setText(q(m.edUnzipFolder));
    edDownloadsFolder->setText(q(m.edDownloadsFolder));
    edIntranetFolder->setText(q(m.edIntranetFolder));
    cbProxy->setChecked(m.cbProxy);
    edAddress->setText(q(m.edAddress));
    edPort->setText(q(m.edPort));
    edProxyUsername->setText(q(m.edProxyUsername));
    edProxyPassword->setText(q(m.edProxyPassword));
    // Sets the text directly, so an identity that is not among the listed ones is shown too.
    cmbUserAgent->setEditText(q(m.cmbUserAgent));
    edMaxURLHistory->setValue(m.edMaxURLHistory);
    edMaxFileHistory->setValue(m.edMaxFileHistory);
    edCAFile->setText(q(m.edCAFile));
    m_model.Filling = false;
    // setChecked() does not send clicked, so the address and port fields are enabled or disabled
    // here to match the loaded state.
    cbProxyClick();
}

// The reverse of showModel(), field by field. A new setting must be added to both: if it were
// missing here, the user's change would not reach Write() and would be lost when FormActivate()
// shows the model again.
void TdlgOptions::readControls()
{
    TdlgOptionsModel &m = m_model;
    m.cbZipLast = cbZipLast->isChecked();
    m.cbZipPropertiesFirst = cbZipPropertiesFirst->isChecked();
    m.cbBeepOnCompletion = cbBeepOnCompletion->isChecked();
    m.cbNoAds = cbNoAds->isChecked();
    m.cbFastMode = cbFastMode->isChecked();
    m.edTempFolder = s(edTempFolder->text());
    // One button of each pair is enough, since the two exclude each other: when "Last Zip Folder"
    // is off, the "Folder" choice is on.
    m.rbLastZipFolder = rbLastZipFolder->isChecked();
    m.rbLastUnzipFolder = rbLastUnzipFolder->isChecked();
    m.edZipFolder = s(edZipFolder->text());
    m.edUnzipFolder = s(edUnzipFolder->text());
    m.edDownloadsFolder = s(edDownloadsFolder->text());
    m.edIntranetFolder = s(edIntranetFolder->text());
    m.cbProxy = cbProxy->isChecked();
    m.edAddress = s(edAddress->text());
    // The port travels as text in both directions and is not checked or converted in this dialog.
    m.edPort = s(edPort->text());
    m.edProxyUsername = s(edProxyUsername->text());
    m.edProxyPassword = s(edProxyPassword->text());
    m.cmbUserAgent = s(cmbUserAgent->currentText());
    m.edMaxURLHistory = edMaxURLHistory->value();
    m.edMaxFileHistory = edMaxFileHistory->value();
    m.edCAFile = s(edCAFile->text());
}

void TdlgOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The offer waits until the dialog is on the screen, so that its question sits on top of it.
    QTimer::singleShot(0, this, &TdlgOptions::FormActivate);
}

// Repeats the activation step whenever the dialog becomes the active window again, for instance
// when the user returns from another program.
void TdlgOptions::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The event comes both when activation is gained and when it is lost; isActiveWindow() keeps
    // the first case only. The call is queued so that it runs after this event has been handled.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, &TdlgOptions::FormActivate);
}

// Lets the model react to the dialog becoming active. Showing the dialog can queue this twice,
// once from showEvent() and once from changeEvent(). A queued call that arrives after the dialog
// has closed is dropped by the visibility test.
void TdlgOptions::FormActivate()
{
    // The question box takes the activation away and gives it back: it is asked once at a time.
    if (m_activating || !isVisible())
        return;
    m_activating = true;
    // The model must have the current input before showModel() can run, or text typed since the
    // last read would be replaced by older values.
    readControls();
    if (m_model.FormActivate())
        showModel();
    m_activating = false;
}

// The controls are read before Write() so that the model stores what is on the screen, and
// accept() closes the dialog only after that.
void TdlgOptions::TransparentButton2Click()
{
    readControls();
    m_model.Write();
    accept();
}

// Address and port can be edited only while the proxy is switched on. Disabling a field keeps its
// text, so readControls() still carries both values to the model.
void TdlgOptions::cbProxyClick()
{
    edAddress->setEnabled(cbProxy->isChecked());
    edPort->setEnabled(cbProxy->isChecked());
}

// A zip folder that is typed or browsed for implies the "Folder" choice, so the radio button
// follows the text. While showModel() is filling the controls, the model's own choice must stand.
void TdlgOptions::edZipFolderChange()
{
    if (m_model.Filling)
        return;
    m_model.edZipFolderChange();
    rbZipFolder->setChecked(true);
}

// Does the same for the unzip pair.
void TdlgOptions::edUnzipFolderChange()
{
    if (m_model.Filling)
        return;
    m_model.edUnzipFolderChange();
    rbUnzipFolder->setChecked(true);
}

// The list is cleared as soon as the user answers yes, and a later Cancel does not bring it back.
// The callback is tested because calling an empty std::function throws.
void TdlgOptions::btnURLHistoryClearClick()
{
    if (UI().MessageDlg(mv::texts::ClearURLHistory, TMsgDlgType::mtConfirmation, TMsgDlgButtons::YesNo)
            == TModalResult::mrYes
        && OnClearURLHistory)
        OnClearURLHistory();
}

// Same steps for the recent files list, through its own callback.
void TdlgOptions::btnFileHistoryClearClick()
{
    if (UI().MessageDlg(mv::texts::ClearFileHistory, TMsgDlgType::mtConfirmation, TMsgDlgButtons::YesNo)
            == TModalResult::mrYes
        && OnClearFileHistory)
        OnClearFileHistory();
}
