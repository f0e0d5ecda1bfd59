// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVDownloader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "core/TMVApp.h"
#include "engine/MVDownloader.h"
#include "ui/MVStatus.h"

namespace
{

// Shows download slots as rows under a resizable header, with sliders for connections and priority
// beneath. Slider moves go to the downloader object, and its two signals come back: slotsChanged
// adds or deletes rows until they match the Slots vector, slotsUpdated copies texts and
// percentages into the existing rows. Row i shows Slots[i], whichever signal arrives. Texts are
// cut to the current label widths, so the geometry has to be set before the texts, and a header
// resize therefore runs both again. The downloader is held by reference and must outlive the page.
constexpr int RowHeight = 15;

struct Column {
    const char *caption;
    int width;
};
// The order here is also the order of the controls array in SlotRow::placeColumn, so the two must
// change together. The widths are starting values, 520 pixels in sum; the header sections can be
// resized afterwards.
constexpr Column Columns[] = {{"Retrieving", 200}, {"Progress", 100}, {"Bytes", 70}, {"Status", 150}};

// A path shortened at its "/" separators: the host and the file name stay, folders between
// them give way to "...", so the end of a long URL remains readable.
QString shortenPath(const QString &text, const QFontMetrics &fm, int width)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    QStringList parts = text.split(QLatin1Char('/'));
    // Index of the first part that may go: with a scheme, the parts 0 to 2 hold the scheme, the
    // empty piece between the two slashes and the host; without one, just part 0 is kept.
    const int first = text.contains(QStringLiteral("://")) ? 3 : 1;
    while (parts.size() > first + 1) {
        parts.removeAt(first);
        // The dots go into a copy, so that parts keeps real folders alone and the next removal at
        // the same index takes the next folder, not the dots.
        QStringList shown = parts;
        shown.insert(first, QStringLiteral("..."));
        const QString candidate = shown.join(QLatin1Char('/'));
        if (fm.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    // Reached when there is no folder to drop or even the shortest form is too wide; the cut is
    // then made on the full text from its left end, which keeps the file name.
    return fm.elidedText(text, Qt::ElideLeft, width);
}

} // namespace

namespace mv
{

SlotRow::SlotRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TMVSocket"));
    // Without auto fill the white Window colour set below would not be painted.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    resize(400, RowHeight);
    // Created in column order: the n-th child belongs to the n-th header section.
    URLLabel = new QLabel(this);
    URLLabel->setObjectName(QStringLiteral("URLLabel"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
    BytesLabel = new QLabel(this);
    BytesLabel->setObjectName(QStringLiteral("BytesLabel"));
    BytesLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusLabel = new QLabel(QStringLiteral("Idle"), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    // Matches the label's starting text until the first setTexts() call.
    m_status = StatusLabel->text();
    for (QLabel *l : {URLLabel, BytesLabel, StatusLabel}) {
        QFont f = l->font();
        f.setPointSize(8);
        l->setFont(f);
    }
}

// Cuts the texts to the present label widths, so placeColumn() must have run before; after a width
// change the texts have to be set again from the full strings, since the labels hold the shortened
// ones. The tooltips carry the full URL and status.
void SlotRow::setTexts(const QString &url, int percent, const QString &bytes, const QString &status)
{
    m_url = url;
    m_status = status;
    URLLabel->setToolTip(url);
    StatusLabel->setToolTip(status);
    URLLabel->setText(shortenPath(url, URLLabel->fontMetrics(), URLLabel->width()));
    StatusLabel->setText(StatusLabel->fontMetrics().elidedText(status, Qt::ElideRight, StatusLabel->width()));
    BytesLabel->setText(BytesLabel->fontMetrics().elidedText(bytes, Qt::ElideRight, BytesLabel->width()));
    // QProgressBar ignores a value outside its range and would keep the old position, so 120 is
    // brought to 100 and -1 to 0 first.
    ProgressBar->setValue(std::clamp(percent, 0, 100));
}

// The column is used as an array index without a check and must be 0 to 3.
void SlotRow::placeColumn(int column, int left, int width)
{
    QWidget *controls[] = {URLLabel, ProgressBar, BytesLabel, StatusLabel};
    if (column == 1)
        controls[column]->setGeometry(left, 3, width, 9);
    else
        controls[column]->setGeometry(left, 1, width, RowHeight - 1);
}

} // namespace mv

// Builds the widgets first and connects them afterwards, so the initial section sizes and slider
// positions set off no handlers while members are still null. The closing slotsChanged() call
// creates the rows for slots that exist already.
TFormDownloader::TFormDownloader(TMVDownloader &downloader, QWidget *parent)
    : QWidget(parent)
    , m_slots(downloader)
{
    setObjectName(QStringLiteral("FormDownloader"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_headerModel = new QStandardItemModel(0, 4, this);
    HeaderControl1 = new QHeaderView(Qt::Horizontal, this);
    HeaderControl1->setObjectName(QStringLiteral("HeaderControl1"));
    HeaderControl1->setModel(m_headerModel);
    HeaderControl1->setSectionsClickable(false);
    HeaderControl1->setStretchLastSection(false);
    HeaderControl1->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int j = 0; j < 4; ++j) {
        m_headerModel->setHeaderData(j, Qt::Horizontal, QLatin1String(Columns[j].caption));
        HeaderControl1->resizeSection(j, Columns[j].width);
    }
    // As high as its captions: the layout would otherwise share the page's height with it.
    HeaderControl1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    HeaderControl1->setFixedHeight(HeaderControl1->sizeHint().height());
    layout->addWidget(HeaderControl1);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The scroll area leaves the holder's size alone; LayoutSlots() sets it, and the scroll bars
    // follow from that.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setBackgroundRole(QPalette::Base);
    QPalette pal = ScrollBox1->palette();
    pal.setColor(QPalette::Base, Qt::white);
    ScrollBox1->setPalette(pal);
    m_rowsHolder = new QWidget;
    m_rowsHolder->setAutoFillBackground(true);
    m_rowsHolder->setPalette(pal);
    ScrollBox1->setWidget(m_rowsHolder);
    layout->addWidget(ScrollBox1, 1);
    layout->addWidget(buildPanel());

    // The signal's arguments are dropped: one resized section shifts those after it, so the whole
    // layout is redone.
    connect(HeaderControl1, &QHeaderView::sectionResized, this, &TFormDownloader::LayoutSlots);
    connect(&m_slots, &TMVDownloader::slotsChanged, this, &TFormDownloader::slotsChanged);
    connect(&m_slots, &TMVDownloader::slotsUpdated, this, &TFormDownloader::slotsUpdated);
    connect(tbSockets, &QSlider::valueChanged, this, &TFormDownloader::tbSocketsChange);
    connect(tbPriority, &QSlider::valueChanged, this, &TFormDownloader::tbPriorityChange);
    ApplyTheme();
    slotsChanged();
}

// The sliders take their starting positions from the downloader. Each range is set before its
// value because QSlider clamps a value to the range it has at that moment.
QWidget *TFormDownloader::buildPanel()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(8, 4, 8, 4);

    tbSockets = new QSlider(Qt::Horizontal, Panel1);
    tbSockets->setObjectName(QStringLiteral("tbSockets"));
    tbSockets->setRange(1, 16);
    tbSockets->setPageStep(1);
    tbSockets->setTickPosition(QSlider::TicksAbove);
    tbSockets->setTickInterval(1);
    tbSockets->setValue(m_slots.tbSocketsPosition);
    lblSockets = new QLabel(QString::number(tbSockets->value()), Panel1);
    lblSockets->setObjectName(QStringLiteral("lblSockets"));
    lblSockets->setMinimumWidth(20);
    grid->addWidget(new QLabel(QStringLiteral("Connections:"), Panel1), 0, 0);
    grid->addWidget(tbSockets, 0, 1);
    grid->addWidget(lblSockets, 0, 2);

    tbPriority = new QSlider(Qt::Horizontal, Panel1);
    tbPriority->setObjectName(QStringLiteral("tbPriority"));
    tbPriority->setRange(0, 10);
    tbPriority->setPageStep(1);
    tbPriority->setTickPosition(QSlider::TicksAbove);
    tbPriority->setValue(m_slots.tbPriorityPosition);
    grid->addWidget(new QLabel(QStringLiteral("Download Priority:"), Panel1), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Pages"), Panel1), 0, 4);
    grid->addWidget(tbPriority, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("Resources"), Panel1), 0, 6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(5, 1);
    return Panel1;
}

// Needs Panel1, so it can run only after buildPanel(). It changes just the Window colour of the
// panel's palette and may be called again whenever the theme colour changes.
void TFormDownloader::ApplyTheme()
{
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, mv::themeColor(App().ColorLight));
    Panel1->setPalette(pal);
}

// The slider clamps n to 1 to 16, and its valueChanged signal does the rest. With the slider at 16
// a request for 20 moves nothing and emits nothing, which is why the handler is then called
// directly.
void TFormDownloader::SetConnections(int n)
{
    const int before = tbSockets->value();
    tbSockets->setValue(n);
    if (tbSockets->value() == before)
        tbSocketsChange(); // the position did not move: the slots follow it all the same
}

void TFormDownloader::tbSocketsChange()
{
    lblSockets->setText(QString::number(tbSockets->value()));
    // The position is stored before the call, which takes no argument and so gets no count handed
    // to it.
    m_slots.tbSocketsPosition = tbSockets->value();
    m_slots.tbSocketsChange();
}

void TFormDownloader::tbPriorityChange()
{
    m_slots.tbPriorityChange(tbPriority->value());
}

// Adds or removes rows at the end until there are as many as slots. Rows are not bound to a
// particular slot; they are refilled by index, so it does not matter which ones go.
void TFormDownloader::slotsChanged()
{
    const size_t n = m_slots.Slots.size();
    while (m_rows.size() > n) {
        // Deleting the row also takes it out of its parent m_rowsHolder, so it is not deleted a
        // second time there.
        delete m_rows.back();
        m_rows.pop_back();
    }
    while (m_rows.size() < n)
        m_rows.push_back(new mv::SlotRow(m_rowsHolder));
    LayoutSlots();
    slotsUpdated();
}

// Places row i at i * 15 pixels from the top and its controls under the header sections, then
// refills the texts, because their shortening depends on the new widths.
void TFormDownloader::LayoutSlots()
{
    int width = 0;
    for (int j = 0; j < 4; ++j)
        width += HeaderControl1->sectionSize(j);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        mv::SlotRow *row = m_rows[i];
        row->setGeometry(0, int(i) * RowHeight, width, RowHeight);
        // Leaves 3 pixels free on both sides of a section: the second column, starting at 200 with
        // width 100, puts its bar at 203 with width 94.
        for (int j = 0; j < 4; ++j)
            row->placeColumn(j, HeaderControl1->sectionPosition(j) + 3, HeaderControl1->sectionSize(j) - 6);
        // A child created after its parent was shown stays hidden until shown itself, as happens
        // to rows added later.
        row->setVisible(true);
    }
    m_rowsHolder->resize(width, int(m_rows.size()) * RowHeight);
    slotsUpdated();
}

void TFormDownloader::slotsUpdated()
{
    // An update can arrive while rows and slots differ in number; the smaller count keeps both
    // indexes in range.
    const size_t n = std::min(m_rows.size(), m_slots.Slots.size());
    for (size_t i = 0; i < n; ++i) {
        const TMVSocket &slot = *m_slots.Slots[i];
        m_rows[i]->setTexts(QString::fromStdString(slot.URLLabel),
                            slot.ProgressBar,
                            QString::fromStdString(slot.BytesLabel),
                            QString::fromStdString(slot.StatusLabel));
    }
}
