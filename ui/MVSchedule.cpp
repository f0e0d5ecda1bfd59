// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVSchedule.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/MVText.h"

namespace mv
{

// Converts between TDateTime and Qt's date and time types, and runs the dialog in which a person
// picks a once-off or recurring schedule. The constructor creates the controls and then wires
// them. After that, a change the person makes takes one path: readControls copies the controls
// into m_model, a model method recomputes with the time from Now(), and showModel writes the
// outcome back. While showModel runs, m_showing is set so that the signals raised by its own
// writes are ignored. OK closes the dialog only when the model agrees.
QDate qDateOf(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    value.DecodeDate(y, m, d);
    return QDate(y, m, d);
}

// Milliseconds are decoded but dropped, so 12:30:15.900 becomes 12:30:15, which matches the whole
// seconds the edits display.
QTime qTimeOf(TDateTime value)
{
    int h = 0, m = 0, s = 0, ms = 0;
    value.DecodeTime(h, m, s, ms);
    return QTime(h, m, s);
}

TDateTime fromQDate(const QDate &date)
{
    return TDateTime::EncodeDate(date.year(), date.month(), date.day());
}

TDateTime fromQTime(const QTime &time)
{
    return TDateTime::EncodeTime(time.hour(), time.minute(), time.second());
}

} // namespace mv

namespace
{

QLabel *heading(const char *text, QWidget *parent)
{
    auto *label = new QLabel(QLatin1String(text), parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QTimeEdit *timeEdit(const char *name, QWidget *parent)
{
    auto *edit = new QTimeEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The daily and weekly edits keep this noon until the person changes it, because showModel
    // writes back only the once-off date and time.
    edit->setTime(QTime(12, 0, 0));
    return edit;
}

} // namespace

TdlgSchedule::TdlgSchedule(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgSchedule"));
    setWindowTitle(QStringLiteral("Schedule Task"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    grid->addWidget(heading(" Schedule (once-off):", this), 0, 0, 1, 4);
    rbAt = new QRadioButton(QStringLiteral("At"), this);
    rbAt->setObjectName(QStringLiteral("rbAt"));
    rbAt->setChecked(true);
    dtAtDate = new QDateEdit(this);
    dtAtDate->setObjectName(QStringLiteral("dtAtDate"));
    dtAtDate->setCalendarPopup(true);
    dtAtDate->setDisplayFormat(QString::fromStdString(mv::userDateTimeFormats().shortDate));
    dtAtTime = timeEdit("dtAtTime", this);
    grid->addWidget(rbAt, 1, 0);
    grid->addWidget(dtAtDate, 1, 1);
    grid->addWidget(dtAtTime, 1, 2);
    // This creates the other three radio buttons, the hour and minute edits and the day boxes. It
    // has to run before the group and the connections below, which use those pointers.
    buildRecurring(grid);

    lblSchedule = new QLabel(QStringLiteral("Schedule:"), this);
    lblSchedule->setObjectName(QStringLiteral("lblSchedule"));
    lblNextRun = new QLabel(QStringLiteral("Next Run:"), this);
    lblNextRun->setObjectName(QStringLiteral("lblNextRun"));
    for (QLabel *l : {lblSchedule, lblNextRun}) {
        l->setWordWrap(true);
        l->setFrameShape(QFrame::StyledPanel);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // The dialog follows its layout's size hint, so it resizes when the two wrapped texts need
    // more or less room, and the person can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *group = new QButtonGroup(this);
    for (QRadioButton *rb : {rbAt, rbEvery, rbDaily, rbWeekly}) {
        group->addButton(rb);
        // A click emits clicked, but setChecked does not, so selecting the button from showModel
        // does not come back through here.
        connect(rb, &QRadioButton::clicked, this, [this, rb] {
            if (m_showing)
                return;
            // The controls are read before Select, so the model works out the newly chosen kind
            // from what they hold now.
            readControls();
            m_model.Select(rb == rbAt      ? ScheduleChoice::At
                           : rb == rbEvery ? ScheduleChoice::Every
                           : rb == rbDaily ? ScheduleChoice::Daily
                                           : ScheduleChoice::Weekly,
                           Now());
            showModel();
        });
    }
    connect(dtAtDate, &QDateEdit::dateChanged, this, &TdlgSchedule::AtChange);
    connect(dtAtTime, &QTimeEdit::timeChanged, this, &TdlgSchedule::AtChange);
    // textChanged also fires for setText, which is how the stepper arrows reach EveryChange. It
    // fires for showModel's corrections too, and there m_showing stops it.
    connect(edHours, &QLineEdit::textChanged, this, &TdlgSchedule::EveryChange);
    connect(edMins, &QLineEdit::textChanged, this, &TdlgSchedule::EveryChange);
    connect(dtDailyAt, &QTimeEdit::timeChanged, this, &TdlgSchedule::DailyChange);
    connect(dtWeeklyAt, &QTimeEdit::timeChanged, this, &TdlgSchedule::WeeklyChange);
    for (QCheckBox *cb : cbDays)
        connect(cb, &QCheckBox::clicked, this, &TdlgSchedule::WeeklyChange);
    connect(btnOK, &QPushButton::clicked, this, &TdlgSchedule::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills grid rows 2 to 5, below the once-off rows 0 and 1 that the constructor has already placed.
void TdlgSchedule::buildRecurring(QGridLayout *grid)
{
    grid->addWidget(heading(" Schedule (recurring):", this), 2, 0, 1, 4);
    rbEvery = new QRadioButton(QStringLiteral("Every"), this);
    rbEvery->setObjectName(QStringLiteral("rbEvery"));
    edHours = new QLineEdit(QStringLiteral("0"), this);
    edHours->setObjectName(QStringLiteral("edHours"));
    edMins = new QLineEdit(QStringLiteral("0"), this);
    edMins->setObjectName(QStringLiteral("edMins"));
    auto *every = new QHBoxLayout;
    every->addWidget(stepper(edHours));
    every->addWidget(new QLabel(QStringLiteral("Hours"), this));
    every->addWidget(stepper(edMins));
    every->addWidget(new QLabel(QStringLiteral("Minutes"), this));
    grid->addWidget(rbEvery, 3, 0);
    grid->addLayout(every, 3, 1, 1, 3);

    rbDaily = new QRadioButton(QStringLiteral("Daily at"), this);
    rbDaily->setObjectName(QStringLiteral("rbDaily"));
    dtDailyAt = timeEdit("dtDailyAt", this);
    grid->addWidget(rbDaily, 4, 0);
    grid->addWidget(dtDailyAt, 4, 1);

    rbWeekly = new QRadioButton(QStringLiteral("Weekly at"), this);
    rbWeekly->setObjectName(QStringLiteral("rbWeekly"));
    dtWeeklyAt = timeEdit("dtWeeklyAt", this);
    auto *days = new QHBoxLayout;
    days->addWidget(dtWeeklyAt);
    days->addWidget(new QLabel(QStringLiteral("on"), this));
    // The index k ties together the day's name, its check box and, in readControls, the model's
    // flag, so all three must keep the same Monday to Sunday order.
    for (size_t k = 0; k < 7; ++k) {
        cbDays[k] = new QCheckBox(QLatin1String(mv::WeekDayNames[k]), this);
        cbDays[k]->setObjectName(QStringLiteral("cb") + QLatin1String(mv::WeekDayNames[k]));
        days->addWidget(cbDays[k]);
    }
    grid->addWidget(rbWeekly, 5, 0);
    grid->addLayout(days, 5, 1, 1, 3);
}

// An edit with up and down arrows; the arrows count whole numbers from 0 up.
QWidget *TdlgSchedule::stepper(QLineEdit *edit)
{
    // Adding the edit to this box's layout makes the box its parent, although it was created as a
    // child of the dialog.
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    edit->setFixedWidth(44);
    row->addWidget(edit);
    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    for (int step : {1, -1}) {
        auto *b = new QToolButton(box);
        b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(16, 11);
        // Holding an arrow down repeats clicked, so the value keeps counting until release.
        b->setAutoRepeat(true);
        connect(b, &QToolButton::clicked, this, [edit, step] {
            // Text that is not a number counts as 0, so an empty edit goes to 1 on the up arrow.
            // The floor keeps the down arrow at 0 when the value is already 0, since max(0, 0 - 1)
            // is 0.
            const int64_t value = mv::strToInt64Def(edit->text().toStdString(), 0);
            edit->setText(QString::number(std::max<int64_t>(0, value + step)));
        });
        arrows->addWidget(b);
    }
    row->addLayout(arrows);
    return box;
}

void TdlgSchedule::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt can send a show event more than once, for example after the dialog was hidden. The flag
    // keeps later ones from starting the model afresh and losing what was chosen.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TdlgSchedule::FormShow()
{
    // Set here as well as in showEvent, so that calling FormShow directly before showing the
    // dialog does not make it run a second time.
    m_shown = true;
    m_model.FormShow(Now());
    showModel();
}

// Takes over every input, not just the one that changed. Hours and minutes go across as raw text,
// which leaves parsing and correcting them to the model.
void TdlgSchedule::readControls()
{
    m_model.dtAtDate = mv::fromQDate(dtAtDate->date());
    m_model.dtAtTime = mv::fromQTime(dtAtTime->time());
    m_model.edHours = edHours->text().toStdString();
    m_model.edMins = edMins->text().toStdString();
    m_model.dtDailyAt = mv::fromQTime(dtDailyAt->time());
    m_model.dtWeeklyAt = mv::fromQTime(dtWeeklyAt->time());
    for (size_t k = 0; k < 7; ++k)
        m_model.cbDays[k] = cbDays[k]->isChecked();
}

// The controls follow the model: its selected kind, its corrected edits and its two texts.
void TdlgSchedule::showModel()
{
    // Must be set before the first write. Otherwise setDate would trigger AtChange, whose
    // readControls would copy the old time from dtAtTime over the model's new one before the next
    // line could show it.
    m_showing = true;
    dtAtDate->setDate(mv::qDateOf(m_model.dtAtDate));
    dtAtTime->setTime(mv::qTimeOf(m_model.dtAtTime));
    // setText moves the cursor to the end, so the text is replaced only when the model has
    // corrected it. Someone typing in the middle of a number keeps their place.
    if (edHours->text().toStdString() != m_model.edHours)
        edHours->setText(QString::fromStdString(m_model.edHours));
    if (edMins->text().toStdString() != m_model.edMins)
        edMins->setText(QString::fromStdString(m_model.edMins));
    // Indexed by the numeric value of ScheduleChoice, so the order here must match the enum's: At,
    // Every, Daily, Weekly.
    QRadioButton *selected[] = {rbAt, rbEvery, rbDaily, rbWeekly};
    selected[int(m_model.Selected)]->setChecked(true);
    lblSchedule->setText(QString::fromStdString(m_model.lblSchedule));
    lblNextRun->setText(QString::fromStdString(m_model.lblNextRun));
    m_showing = false;
}

// This and the three handlers below share one pattern: leave if showModel is writing, read the
// controls, let the model recompute for its kind, then show the result.
void TdlgSchedule::AtChange()
{
    if (m_showing)
        return;
    readControls();
    m_model.AtChange(Now());
    showModel();
}

void TdlgSchedule::EveryChange()
{
    if (m_showing)
        return;
    readControls();
    m_model.EveryChange(Now());
    showModel();
}

void TdlgSchedule::DailyChange()
{
    if (m_showing)
        return;
    readControls();
    m_model.DailyChange(Now());
    showModel();
}

void TdlgSchedule::WeeklyChange()
{
    if (m_showing)
        return;
    readControls();
    m_model.WeeklyChange(Now());
    showModel();
}

void TdlgSchedule::btnOKClick()
{
    // If the model returns false, the dialog stays open with the input as it was.
    readControls();
    if (m_model.btnOKClick())
        accept();
}
