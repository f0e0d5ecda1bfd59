// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QPushButton;
class QWidget;

// Auto-Movrel: a dropped, pasted or passed address, with one button per profile that starts
// its download at once, one for the task editor ("Use Movrel Wizard...") and "Cancel".
class TdlgAutoMovrel : public QDialog
{
    Q_OBJECT

public:
    TdlgAutoMovrel(const QString &url, const QStringList &profiles, QWidget *parent = nullptr);

    QString URL() const { return m_url; }
    // The chosen profile after OK; empty for the wizard.
    QString ProfileName() const { return m_profileName; }
    // The buttons from the top down, once the dialog has been shown.
    const QList<QPushButton *> &Buttons() const { return m_buttons; }

    QWidget *pnlHeader = nullptr;
    QLabel *lblURL = nullptr;
    QWidget *pnlButtons = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createButtons();

    QString m_url;
    QStringList m_profiles;
    QString m_profileName;
    QList<QPushButton *> m_buttons;
};
