// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVdlgAutoMovrel.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/MVDesktopModel.h"

// Offers the ways to download one address: a grey header shows the address, and below it stand one
// button per profile, one for the wizard and one for cancel. The constructor lays out only the
// header and an empty button panel; the buttons, the fixed height and the position follow at the
// first show event. A profile or wizard click stores a name and accepts, so ProfileName has a
// meaning only after an accepted result. Cancel rejects and stores nothing.
TdlgAutoMovrel::TdlgAutoMovrel(const QString &url, const QStringList &profiles, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_url(url)
    , m_profiles(profiles)
{
    setObjectName(QStringLiteral("dlgAutoMovrel"));
    setWindowTitle(QStringLiteral("Auto-Movrel"));
    setModal(true);
    setFixedWidth(260);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setAutoFillBackground(true);
    QPalette grey = pnlHeader->palette();
    grey.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    grey.setColor(QPalette::WindowText, Qt::black);
    pnlHeader->setPalette(grey);
    auto *header = new QVBoxLayout(pnlHeader);
    header->setContentsMargins(8, 6, 8, 6);
    auto *caption = new QLabel(QStringLiteral("Starting Address:"), pnlHeader);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    header->addWidget(caption);
    lblURL = new QLabel(mv::wrapAtSlashes(url), pnlHeader);
    lblURL->setObjectName(QStringLiteral("lblURL"));
    lblURL->setTextFormat(Qt::PlainText);
    lblURL->setWordWrap(true);
    header->addWidget(lblURL);
    layout->addWidget(pnlHeader);
    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    // createButtons gets this layout back through pnlButtons->layout() and casts it, so it has to
    // remain a QVBoxLayout.
    new QVBoxLayout(pnlButtons);
    layout->addWidget(pnlButtons, 1);
}

void TdlgAutoMovrel::showEvent(QShowEvent *event)
{
    // A second show finds the list filled and skips this, so the buttons are not added twice.
    if (m_buttons.isEmpty())
        createButtons();
    QDialog::showEvent(event);
}

void TdlgAutoMovrel::createButtons()
{
    auto *column = static_cast<QVBoxLayout *>(pnlButtons->layout());
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(0);
    const QStringList captions = mv::autoMovrelButtonCaptions(m_profiles);
    // The captions must come as profiles, wizard, cancel, because k alone decides the role. With
    // two profiles, 0 and 1 are profiles, 2 is the wizard and 3 is cancel.
    for (int k = 0; k < captions.size(); ++k) {
        auto *b = new QPushButton(captions[k], pnlButtons);
        b->setObjectName(k < m_profiles.size()    ? QStringLiteral("btnProfile") + QString::number(k)
                         : k == m_profiles.size() ? QStringLiteral("btnWizard")
                                                  : QStringLiteral("btnCancel"));
        // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one
        // would then take over the Enter key from the default button set below.
        b->setAutoDefault(false);
        column->addWidget(b);
        m_buttons << b;
        if (k < m_profiles.size()) {
            // The name is copied into the lambda, so the click does not look into m_profiles
            // again.
            connect(b, &QPushButton::clicked, this, [this, name = m_profiles[k]] {
                m_profileName = name;
                accept();
            });
        } else if (k == m_profiles.size()) {
            connect(b, &QPushButton::clicked, this, [this] {
                m_profileName.clear();
                accept();
            });
        } else {
            connect(b, &QPushButton::clicked, this, &QDialog::reject);
        }
    }
    // Without profiles the front button is the wizard, and then no button is made the default.
    if (!m_profiles.isEmpty())
        m_buttons.front()->setDefault(true);
    const int buttonHeight = m_buttons.front()->sizeHint().height();
    QLayout *headerLayout = pnlHeader->layout();
    // The address label wraps, so the header's height depends on the width. It is asked for at the
    // dialog's fixed width; a plain size hint could assume another line count.
    const int headerHeight = headerLayout->hasHeightForWidth() ? headerLayout->totalHeightForWidth(width())
                                                               : headerLayout->totalSizeHint().height();
    setFixedHeight(mv::autoMovrelClientHeight(int(m_profiles.size()), buttonHeight, headerHeight));
    layout()->activate();
    // Centred on the screen, above whatever is there.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
