// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>

#include <QDialog>

#include "scheduling/MVSchedule.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

// The schedule dialog: a once-off start, or a start every few hours, daily or on chosen
// weekdays, with the schedule text and the next start computed as the person chooses.
class TdlgSchedule : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgSchedule(QWidget *parent = nullptr);

    // The clock the dialog computes with (tests set their own).
    std::function<TDateTime()> Now = [] { return TDateTime::Now(); };
    const TdlgScheduleModel &Model() const { return m_model; }

    QRadioButton *rbAt = nullptr;
    QDateEdit *dtAtDate = nullptr;
    QTimeEdit *dtAtTime = nullptr;
    QRadioButton *rbEvery = nullptr;
    QLineEdit *edHours = nullptr;
    QLineEdit *edMins = nullptr;
    QRadioButton *rbDaily = nullptr;
    QTimeEdit *dtDailyAt = nullptr;
    QRadioButton *rbWeekly = nullptr;
    QTimeEdit *dtWeeklyAt = nullptr;
    QCheckBox *cbDays[7] = {}; // Mon ... Sun
    QLabel *lblSchedule = nullptr;
    QLabel *lblNextRun = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void FormShow();
    void AtChange();
    void EveryChange();
    void DailyChange();
    void WeeklyChange();
    void btnOKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *stepper(QLineEdit *edit);
    void readControls();
    void showModel();
    void buildRecurring(class QGridLayout *grid);

    TdlgScheduleModel m_model;
    bool m_showing = false;
    bool m_shown = false;
};

namespace mv
{
QDate qDateOf(TDateTime value);
QTime qTimeOf(TDateTime value);
TDateTime fromQDate(const QDate &date);
TDateTime fromQTime(const QTime &time);
} // namespace mv
