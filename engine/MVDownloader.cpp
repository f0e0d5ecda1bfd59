// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVDownloader.h"

#include <algorithm>

#include "core/MVClasses.h"
#include "engine/MVRequestExtras.h"
#include "engine/hmHTTP.h"

// The list is the one this slot lives in. It is only read, for its size, when StartItem divides
// the rate limit; without a list the slot counts as the only connection.
TMVSocket::TMVSocket(std::vector<std::unique_ptr<TMVSocket>> *socketList)
    : HTTP(std::make_unique<ThmHTTP>())
    , m_list(socketList)
{
}

TMVSocket::~TMVSocket() = default;

// Sets up the whole request before HTTP->Start(). A slot is reused for one item after another, so
// each setting is written anew or cleared.
void TMVSocket::StartItem(TMVQItem *item)
{
    LastBytes = 0;
    LoadFields(item);
    URLLabel = item->URL();
    HTTP->URL = item->URL();
    m_item = item;
    TMVApp &app = App();
    HTTP->Proxy.clear();
    HTTP->ProxyUsername.clear();
    HTTP->ProxyPassword.clear();
    if (app.UseProxy) {
        HTTP->Proxy = app.ProxyAddress.empty() ? std::string() : app.ProxyAddress + ":" + app.ProxyPort;
        const std::string &auth = app.ProxyAuthorization;
        if (!auth.empty()) {
            // The first colon divides user and password, so the password may itself contain
            // colons.
            const size_t colon = auth.find(':');
            HTTP->ProxyUsername = auth.substr(0, colon);
            HTTP->ProxyPassword = colon == std::string::npos ? std::string() : auth.substr(colon + 1);
        }
    }
    TMVTask *task = item->Task;
    HTTP->UserName = task->UserName;
    HTTP->Password = task->Password;
    HTTP->QItem = item;
    HTTP->TimeOut = task->TimeOut > 0 ? task->TimeOut : ThmHTTP::DefaultTimeOut;
    const int64_t connections = m_list ? std::max<int64_t>(1, int64_t(m_list->size())) : 1;
    // The task's limit is shared evenly among all slots, idle ones included: 100 over 4 slots
    // gives 25 each. The minimum of 1 matters because 3 over 8 would round to 0, the value set for
    // a task without a limit.
    HTTP->RateLimit = task->LimitRate > 0 ? std::max<int64_t>(1, task->LimitRate / connections) : 0;
    mv::requestExtras::prepare(*task);
    SetState(item, item->Mark() == mv::mark::Update ? QItemState::Updating : QItemState::Downloading);
    UpdateItem(item, false);
    HTTP->Start();
}

TMVDownloader::TMVDownloader() = default;

TMVDownloader::~TMVDownloader()
{
    // The transfers are stopped while all slots still exist; only then are the slots destroyed.
    for (auto it = Slots.rbegin(); it != Slots.rend(); ++it)
        (*it)->HTTP->Stop();
    Slots.clear();
}

void TMVDownloader::SetSlotCount(int n)
{
    n = std::clamp(n, 1, 16);
    bool changed = false;
    while (int(Slots.size()) < n) {
        Slots.push_back(std::make_unique<TMVSocket>(&Slots));
        // OnFetchEnded is looked up at each call and may be assigned later.
        Slots.back()->HTTP->OnFinished = [this] {
            if (OnFetchEnded)
                OnFetchEnded();
        };
        // This callback is connected only if OnSlotFinished is already set when the slot is
        // created. The captured pointer stays valid as the list grows, because the list holds
        // owning pointers and the sockets themselves do not move.
        if (OnSlotFinished)
            Slots.back()->HTTP->OnFinishedMain = [this, slot = Slots.back().get()] { OnSlotFinished(slot); };
        changed = true;
    }
    // During a run the dispatcher removes surplus slots, one idle slot per cycle.
    if (!RunActive) {
        while (int(Slots.size()) > tbSocketsPosition.load()) {
            Slots.back()->HTTP->Stop();
            Slots.pop_back();
            changed = true;
        }
    }
    if (changed)
        LayoutSlots();
}

void TMVDownloader::SetConnections(int n)
{
    // The number must be stored first, since tbSocketsChange reads it from there.
    tbSocketsPosition = std::clamp(n, 1, 16);
    tbSocketsChange();
}

void TMVDownloader::tbSocketsChange()
{
    SetSlotCount(tbSocketsPosition);
    App().SetConnections(tbSocketsPosition);
}

void TMVDownloader::tbPriorityChange(int position)
{
    tbPriorityPosition = std::clamp(position, 0, 10);
    App().SetPriority(tbPriorityPosition);
}

void TMVDownloader::LayoutSlots()
{
    emit slotsChanged();
}

void TMVDownloader::StopAllSlots()
{
    for (auto it = Slots.rbegin(); it != Slots.rend(); ++it)
        (*it)->HTTP->Stop();
    Slots.clear();
    // Fresh idle slots for the number of connections the user chose (a number lowered during
    // the run, whose surplus slots were still going away, is kept). The number is the track
    // bar's, already stored when it was chosen.
    SetSlotCount(tbSocketsPosition);
}

// Every state other than hsIdle counts as busy.
int TMVDownloader::BusyCount() const
{
    return int(std::count_if(Slots.begin(), Slots.end(), [](const auto &s) {
        return s->HTTP->State() != ThmHTTPState::hsIdle;
    }));
}

// Does nothing for a slot that is not in the list. Otherwise the slot is destroyed here, and the
// caller's pointer must not be used afterwards.
void TMVDownloader::FreeSlot(TMVSocket *slot)
{
    auto it = std::find_if(Slots.begin(), Slots.end(), [slot](const auto &s) { return s.get() == slot; });
    if (it == Slots.end())
        return;
    (*it)->HTTP->Stop();
    Slots.erase(it);
    LayoutSlots();
}
