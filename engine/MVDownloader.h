// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

class ThmHTTP;
class TMVQItem;
class TMVSocket;

// One connection slot: fetches one URL at a time and shows its progress in its row.
class TMVSocket
{
public:
    explicit TMVSocket(std::vector<std::unique_ptr<TMVSocket>> *socketList);
    ~TMVSocket();

    TMVQItem *QItem() const { return m_item; }
    std::vector<std::unique_ptr<TMVSocket>> *SocketList() const { return m_list; }

    int64_t LastBytes = 0;
    // What the row shows in its four columns.
    std::string URLLabel;
    int ProgressBar = 0;
    std::string BytesLabel;
    std::string StatusLabel = "Idle";
    std::unique_ptr<ThmHTTP> HTTP;

    // Main thread: loads the item's fields, fills the fetch component and starts it.
    void StartItem(TMVQItem *item);

private:
    TMVQItem *m_item = nullptr;
    std::vector<std::unique_ptr<TMVSocket>> *m_list;
};

// The Connections page without its widgets: the slot list and the two track bars.
class TMVDownloader : public QObject
{
    Q_OBJECT

public:
    TMVDownloader();
    ~TMVDownloader() override; // stops and frees every slot

    std::vector<std::unique_ptr<TMVSocket>> Slots;
    std::atomic<int> tbSocketsPosition{10}; // 1..16
    int tbPriorityPosition = 5;             // 0..10
    std::atomic<bool> RunActive{false};
    // Called from a fetch worker when its fetch has finished (set before slots are made).
    std::function<void()> OnFetchEnded;
    // Fast mode: called on the main thread in a finished fetch's last hand-off.
    std::function<void(TMVSocket *)> OnSlotFinished;

    void SetSlotCount(int n);
    void SetConnections(int n);
    void tbSocketsChange();
    void tbPriorityChange(int position);
    void LayoutSlots();
    void StopAllSlots();
    int BusyCount() const;
    void FreeSlot(TMVSocket *slot); // main thread

signals:
    void slotsChanged(); // slots were added or removed
    void slotsUpdated(); // row texts changed
};
