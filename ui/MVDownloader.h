// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <vector>

#include <QWidget>

class QHeaderView;
class QLabel;
class QProgressBar;
class QScrollArea;
class QSlider;
class QStandardItemModel;
class TMVDownloader;

namespace mv
{
// One connection slot's row on the Connections page: its four column controls.
class SlotRow : public QWidget
{
public:
    explicit SlotRow(QWidget *parent);
    QLabel *URLLabel;
    QProgressBar *ProgressBar;
    QLabel *BytesLabel;
    QLabel *StatusLabel;
    // Shows the texts of the slot, the long ones shortened to their column.
    void setTexts(const QString &url, int percent, const QString &bytes, const QString &status);
    void placeColumn(int column, int left, int width);

private:
    QString m_url, m_status;
};
} // namespace mv

// The Connections page: a header over one row per connection slot, and the two track bars for
// the number of connections and the balance of pages against resources.
class TFormDownloader : public QWidget
{
    Q_OBJECT

public:
    explicit TFormDownloader(TMVDownloader &downloader, QWidget *parent = nullptr);

    void SetConnections(int n);
    void LayoutSlots();
    void ApplyTheme();
    TMVDownloader &Slots() { return m_slots; }
    const std::vector<mv::SlotRow *> &Rows() const { return m_rows; }

    QHeaderView *HeaderControl1 = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *Panel1 = nullptr;
    QSlider *tbSockets = nullptr;
    QLabel *lblSockets = nullptr;
    QSlider *tbPriority = nullptr;

    void tbSocketsChange();
    void tbPriorityChange();

private:
    void slotsChanged();
    void slotsUpdated();
    QWidget *buildPanel();

    TMVDownloader &m_slots;
    QStandardItemModel *m_headerModel = nullptr;
    QWidget *m_rowsHolder = nullptr;
    std::vector<mv::SlotRow *> m_rows;
};
