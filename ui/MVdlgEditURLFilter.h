// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The filter dialog: the text of one URL filter rule, with the explanation of its scope and kind.
class TdlgEditURLFilter : public QDialog
{
    Q_OBJECT

public:
    TdlgEditURLFilter(std::string tag, std::string kind, QWidget *parent = nullptr);

    QLabel *lblExplanation = nullptr;
    QLineEdit *edURLFilter = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void SetText(const QString &text);
    QString edURLFilterText() const;
    void FormShow();
    void edURLFilterChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::string m_tag, m_kind;
};
