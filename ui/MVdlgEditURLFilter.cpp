// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVdlgEditURLFilter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "scheduling/MVRuleEditing.h"

// Edits the text of one URL filter rule in a small modal form, above which an explanation built
// from the tag and kind given at construction is shown. The constructor builds the widgets, wires
// the signals and calls FormShow, which runs again on every show event. Callers can preload text
// with SetText and read the result with edURLFilterText. Each text change decides whether OK is
// available.
TdlgEditURLFilter::TdlgEditURLFilter(std::string tag, std::string kind, QWidget *parent)
    : QDialog(parent)
    , m_tag(std::move(tag))
    , m_kind(std::move(kind))
{
    setObjectName(QStringLiteral("dlgEditURLFilter"));
    setWindowTitle(QStringLiteral("Add URL Filter"));
    auto *layout = new QVBoxLayout(this);
    lblExplanation = new QLabel(QLatin1String(mv::texts::FilterDesignText), this);
    lblExplanation->setObjectName(QStringLiteral("lblExplanation"));
    lblExplanation->setWordWrap(true);
    lblExplanation->setFixedWidth(340);
    edURLFilter = new QLineEdit(this);
    edURLFilter->setObjectName(QStringLiteral("edURLFilter"));
    layout->addWidget(lblExplanation);
    layout->addWidget(edURLFilter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // The box starts empty and textChanged has not fired yet, so the disabled state must be set by
    // hand here.
    btnOK->setEnabled(false);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    connect(edURLFilter, &QLineEdit::textChanged, this, &TdlgEditURLFilter::edURLFilterChange);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
}

void TdlgEditURLFilter::SetText(const QString &text)
{
    // When this changes the text, textChanged fires as it does for typing, so preloading a
    // non-empty rule also enables OK.
    edURLFilter->setText(text);
}

QString TdlgEditURLFilter::edURLFilterText() const
{
    return edURLFilter->text();
}

void TdlgEditURLFilter::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TdlgEditURLFilter::FormShow()
{
    lblExplanation->setText(QString::fromStdString(mv::filterExplanation(m_tag, m_kind)));
}

void TdlgEditURLFilter::edURLFilterChange()
{
    // Only emptiness counts: a single space is enough to enable OK.
    btnOK->setEnabled(!edURLFilter->text().isEmpty());
}
