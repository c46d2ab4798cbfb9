/*
 * Opens listening TCP sockets in a fixed slot table and runs one thread that accepts their
 * connections and holds them back until they send data. AcceptStep passes a new descriptor to the
 * callback's CreateSock and files a record in m_accepts; the socket then reports to this thread by
 * message, which leads to HandOverSock for first data or EarlyClose for a close, while
 * ScanTimeouts drops the silent ones. m_lock guards slots, records and pending notices, and owners
 * are notified after it is released. m_notifyMutex is taken before m_lock, never after it. Start
 * must run before AddListen, which needs the table it makes.
 */
#include "wnetwork/listen/listenmanager.h"

#include "wnetwork/IPText.h"
#include "wnetwork/globalconfig.h"
#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/wnetlog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace WNET_NETWORK {

// The thread uses the members, so it has to end here, before they are destroyed.
CListenManager::~CListenManager() { Stop(); }

// Callback and slot table are set before the thread starts, because its loop uses both. A table
// left from an earlier start is kept, and if the thread does not start the table stays until Stop.
uint32_t CListenManager::Start(IListenCallback* callback)
{
    if (!callback)
        return WNET_ERR_INVALID_ARG;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_pCallback = callback;
        if (!m_slots)
            m_slots.reset(new ListenSlot[WNET_MAX_LISTEN]);
        // Pairs with the acquire load in PopupMsg, which reads the table without m_lock and must
        // see it fully built.
        m_pSlots.store(m_slots.get(), std::memory_order_release);
    }
    return WThread::Start(true, 0) ? WNET_OK : WNET_ERR_FAILED;
}

void CListenManager::Stop()
{
    // The thread is stopped before m_lock is taken, since its loop needs that lock to reach its
    // next quit check.
    if (IsRunning())
        WThread::Stop();
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_slots)
    {
        for (uint32_t i = 0; i < WNET_MAX_LISTEN; ++i)
            if (m_slots[i].socket >= 0)
                RemoveListenLocked(i);
        // The published pointer goes null before the table is freed, so a later PopupMsg answers
        // null instead of reaching freed slots.
        m_pSlots.store(nullptr, std::memory_order_release);
        m_slots.reset();
    }
    // Removing a slot has already given back the records filed under its id; whatever is still
    // left is released the same way.
    for (const auto& entry : m_accepts)
        if (m_pCallback)
            m_pCallback->AcceptSock(entry.first, false);
    m_accepts.clear();
    m_handedOver.clear();
}

// Listen ids are one above the table index, so id 1 is slot 0 and 0 can mean failure.
CListenManager::ListenSlot* CListenManager::UsedSlot(uint32_t listenId)
{
    if (!m_slots || listenId == 0 || listenId > WNET_MAX_LISTEN)
        return nullptr;
    ListenSlot& slot = m_slots[listenId - 1];
    return slot.socket >= 0 ? &slot : nullptr;
}

// Takes the lowest free slot, so the id of a removed listen is used again: with slots 0 and 2 in
// use the new listen gets index 1 and id 2. The lock is held throughout, so two callers cannot
// pick the same slot.
uint32_t CListenManager::AddListen(uint32_t localIP, uint16_t port, const WBASE_NOTIFY* notify)
{
    if (port == 0 || !notify)
        return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_slots)
        return 0;
    const IPText ipText(localIP);
    WNET_LOG("AddListen,local ip = %s,port = %d.\n", ipText.text, port);
    uint32_t index = 0;
    while (index < WNET_MAX_LISTEN && m_slots[index].socket >= 0)
        ++index;
    if (index == WNET_MAX_LISTEN)
        return 0;

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,socket failed,error = %d.\n",
                 ipText.text, port, errno);
        return 0;
    }
    // A restarted client must not wait out the TIME_WAIT of its previous listener.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    // The address is stored as given, so localIP must already be in network byte order, while the
    // port arrives in host order and is converted.
    addr.sin_addr.s_addr = localIP;
    addr.sin_port = htons(port);
    const char* failedStep = nullptr;
    // Non-blocking mode is required: AcceptStep accepts until the call would block, and a blocking
    // descriptor would stall the thread there with m_lock held.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
        failedStep = "bind";
    else if (listen(fd, kBacklog) != 0)
        failedStep = "listen";
    else if (!WBASELIB::SetSocketNonBlock(fd, true))
        failedStep = "ioctlsocket";
    if (failedStep)
    {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,%s failed,error = %d.\n", ipText.text,
                 port, failedStep, errno);
        close(fd);
        return 0;
    }

    ListenSlot& slot = m_slots[index];
    slot.socket = fd;
    slot.notify = *notify;
    slot.dwLocalIP = localIP;
    slot.wLocalPort = port;
    // Removal closed the queue of a slot used before, so it is opened again. The time-out and the
    // rest mark are reset too, or the new listen would inherit those of the old one.
    slot.queue.Open();
    slot.dwAcceptTimeout.store(kDefaultAcceptTimeoutMs);
    slot.dwPausedUntil = 0;
    if (m_nScanInterval.load() > kDefaultAcceptTimeoutMs)
        m_nScanInterval.store(kDefaultAcceptTimeoutMs);
    // The running wait was built without this descriptor; waking the thread makes it build a new
    // one.
    m_waiter.Wake();
    WNET_LOG("AddListen Success,local ip = %s,port = %d,socket = %d.\n", ipText.text, port, fd);
    return index + 1;
}

// The mark is cleared by the next successful accept, not by the clock, so this can still answer
// true after the rest time has run out.
bool CListenManager::IsAcceptPaused(uint32_t listenId)
{
    WBASELIB::WAutoLock guard(&m_lock);
    const ListenSlot* slot = UsedSlot(listenId);
    return slot && slot->dwPausedUntil != 0;
}

namespace {
// The listen manager whose owner notifications this thread is making.
thread_local const CListenManager* t_notifying = nullptr;
} // namespace

// m_lock is released before waiting on m_notifyMutex, because the listen thread takes the two in
// the opposite order and both sides would otherwise wait for each other.
uint32_t CListenManager::RemoveListen(uint32_t listenId)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!UsedSlot(listenId))
            return WNET_ERR_FAILED;
        RemoveListenLocked(listenId - 1);
    }
    // An owner removing its listen from its own notification waits for nothing.
    if (t_notifying != this)
        std::lock_guard<std::mutex> wait(m_notifyMutex);
    return WNET_OK;
}

// Undoes all that a listen owns; m_lock must be held and the slot in use. Connections the owner
// has not taken go back to the TCP manager, and the slot is then free for AddListen.
void CListenManager::RemoveListenLocked(uint32_t index)
{
    ListenSlot& slot = m_slots[index];
    const uint32_t listenId = index + 1;
    shutdown(slot.socket, SHUT_RDWR);
    close(slot.socket);
    slot.socket = -1;
    // The closed descriptor leaves the wait (its number may soon be another's).
    m_waiter.Wake();
    slot.dwLocalIP = 0;
    slot.wLocalPort = 0;

    // Held-back connections of this slot have no owner to go to.
    for (auto it = m_accepts.begin(); it != m_accepts.end();)
    {
        if (it->second.nListenID != listenId)
        {
            ++it;
            continue;
        }
        m_pCallback->AcceptSock(it->first, false);
        it = m_accepts.erase(it);
    }
    // Notices not yet made have nobody to go to.
    std::erase_if(m_notices, [listenId](const Notice& notice) { return notice.id == listenId; });
    // Connections already announced belong to their owner.
    for (auto it = m_handedOver.begin(); it != m_handedOver.end();)
        it = it->second.nListenID == listenId ? m_handedOver.erase(it) : std::next(it);

    // Events are queued under m_lock, which is held here, so none can be added between this drain
    // and the Close below.
    while (WNET_EVENT* event = slot.queue.PopForTeardown())
    {
        // The owner never took this connection.
        if (event->nEventType == WNET_EVENT_TCP_ACCEPTED)
            m_pCallback->AcceptSock(event->nSockID, false);
        WNET_EVENT2* pooled = ToEvent2(event);
        std::memset(&pooled->ev, 0, sizeof(pooled->ev));
        CGlobalConfig::FreeEvent(pooled);
    }
    // Closing the queue makes a PopupMsg that passed its socket check just before the removal come
    // back empty-handed.
    slot.queue.Close();
}

// AcceptStep copies the target into each item, so connections accepted earlier still carry the old
// one. HandOverSock reads the slot afresh and announces them to the new one.
uint32_t CListenManager::SetSockNotify(uint32_t listenId, const WBASE_NOTIFY* notify)
{
    if (!notify)
        return WNET_ERR_FAILED;
    WBASELIB::WAutoLock guard(&m_lock);
    ListenSlot* slot = UsedSlot(listenId);
    if (!slot)
        return WNET_ERR_FAILED;
    slot->notify = *notify;
    return WNET_OK;
}

WNET_EVENT* CListenManager::PopupMsg(uint32_t listenId, uint32_t /*waitTime*/)
{
    ListenSlot* slots = m_pSlots.load(std::memory_order_acquire);
    if (!slots || listenId == 0 || listenId > WNET_MAX_LISTEN)
        return nullptr;
    // A removed slot's queue is closed and answers null, even in a race with the removal.
    ListenSlot& slot = slots[listenId - 1];
    return slot.socket.load() >= 0 ? slot.queue.Pop() : nullptr;
}

// The caller must set length to 4 beforehand; it is checked, not filled in.
uint32_t CListenManager::GetSockOpt(uint32_t listenId, uint32_t option, int* value, int* length)
{
    if (option != WNET_SOCKOPT_ACCEPT_TIMEOUT || !value || !length || *length != 4)
        return WNET_ERR_FAILED;
    WBASELIB::WAutoLock guard(&m_lock);
    ListenSlot* slot = UsedSlot(listenId);
    if (!slot)
        return WNET_ERR_FAILED;
    *value = static_cast<int>(slot->dwAcceptTimeout.load());
    return WNET_OK;
}

// Applies to connections accepted from now on, since each item keeps the time-out it was accepted
// with. The value is taken as unsigned milliseconds, so -1 becomes 4294967295, about 49.7 days.
uint32_t CListenManager::SetSockOpt(uint32_t listenId, uint32_t option, const int* value,
                                    int* length)
{
    if (option != WNET_SOCKOPT_ACCEPT_TIMEOUT || !value || !length || *length != 4)
        return WNET_ERR_FAILED;
    WBASELIB::WAutoLock guard(&m_lock);
    ListenSlot* slot = UsedSlot(listenId);
    if (!slot)
        return WNET_ERR_FAILED;
    const auto timeout = static_cast<uint32_t>(*value);
    slot->dwAcceptTimeout.store(timeout);
    // The scan interval only ever comes down, so the shortest time-out is always honoured.
    if (timeout < m_nScanInterval.load())
    {
        // With the interval at 15000, a time-out of 3000 brings it to 3000; raising that time-out
        // later leaves the interval at 3000.
        m_nScanInterval.store(timeout);
        m_waiter.Wake(); // the next scan may be due sooner
    }
    return WNET_OK;
}

// Each cycle builds the wait, polls without the lock, accepts, notifies owners and then scans if a
// scan is due.
uint32_t CListenManager::ThreadProc()
{
    uint32_t lastScan = WBASELIB::GetTickCount();
    std::vector<pollfd> fds;
    std::vector<uint32_t> slots;
    while (!IsQuitting())
    {
        fds.clear();
        slots.clear();
        int wait;
        {
            WBASELIB::WAutoLock guard(&m_lock);
            wait = PrepareWait(WBASELIB::GetTickCount(), lastScan, fds, slots);
        }
        const int ready = m_waiter.Poll(fds, wait);
        if (IsQuitting())
            break;
        if (ready > 0)
        {
            WBASELIB::WAutoLock guard(&m_lock);
            for (size_t k = 0; k < fds.size(); ++k)
            {
                const uint32_t index = slots[k];
                // The lock was free during the poll, so the slot may have been removed or given to
                // another listen since. Comparing descriptors drops results that no longer belong
                // to it.
                if (fds[k].revents == 0 || !m_slots || m_slots[index].socket != fds[k].fd)
                    continue;
                if (!AcceptStep(index))
                    RaiseListenError(index);
            }
        }
        {
            std::lock_guard<std::mutex> notifying(m_notifyMutex);
            // Marks this thread as the one holding m_notifyMutex, so that RemoveListen called from
            // an owner's callback does not try to lock it a second time.
            t_notifying = this;
            FlushNotices();
            // After the accept step: a connection's first-data message can only find its item
            // once the accept step that created it has filed it.
            DrainMessages();
            t_notifying = nullptr;
        }
        const uint32_t now = WBASELIB::GetTickCount();
        // The unsigned difference stays right when the tick counter wraps past zero.
        if (now - lastScan >= m_nScanInterval.load())
        {
            WBASELIB::WAutoLock guard(&m_lock);
            ScanTimeouts(now);
            lastScan = now;
        }
    }
    return 0;
}

// fds and slots are filled in step, so slots[k] is the table index behind fds[k]. With an interval
// of 15000 and the last scan 4000 ms ago the wait is 11000, and a listen resting another 60 ms
// cuts it to 60.
int CListenManager::PrepareWait(uint32_t now, uint32_t lastScan, std::vector<pollfd>& fds,
                                std::vector<uint32_t>& slots)
{
    const uint32_t sinceScan = now - lastScan;
    const uint32_t interval = m_nScanInterval.load();
    uint32_t wait = sinceScan >= interval ? 0 : interval - sinceScan;
    for (uint32_t i = 0; m_slots && i < WNET_MAX_LISTEN; ++i)
    {
        if (m_slots[i].socket < 0)
            continue;
        // A resting listen is left out of the wait: its backlog would wake it at once. The
        // wait ends when it may accept again.
        const uint32_t until = m_slots[i].dwPausedUntil;
        // The signed difference compares ticks correctly across a wrap, where a plain "until >
        // now" would not.
        if (until != 0 && static_cast<int32_t>(until - now) > 0)
        {
            wait = std::min(wait, until - now);
            continue;
        }
        fds.push_back(pollfd{m_slots[i].socket, POLLIN, 0});
        slots.push_back(i);
    }
    // The cap keeps the result from turning negative, which poll takes as waiting without end.
    return static_cast<int>(std::min<uint32_t>(wait, INT_MAX));
}

void CListenManager::DrainMessages()
{
    WBASE_MSG message;
    while (PeekMessage(&message))
    {
        if (message.nMsgID != kSockMessage)
            continue;
        // The event code travels as a number inside the pointer parameter; it is not an address to
        // read from.
        const auto code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(message.pParam));
        const auto sockId = static_cast<uint32_t>(message.nParam);
        if (code == WNET_EVENT_TCP_RECV_DATA)
            HandOverSock(sockId);
        else if (code == WNET_EVENT_TCP_CLOSED)
            EarlyClose(sockId);
    }
}

// Caller holds m_lock. It accepts until the backlog is empty, resources run out or a real error
// occurs, and only the last answers false.
bool CListenManager::AcceptStep(uint32_t index)
{
    ListenSlot& slot = m_slots[index];
    const uint32_t listenId = index + 1;
    if (slot.queue.IsFull())
    {
        // The connections wait in the backlog until the owner has taken events.
        WNET_LOG("Accept MsgQueue IsFull().\n");
        // Announcing again prompts the owner to take its queued events, which makes the room
        // needed to go on accepting.
        PostNotice(listenId, WNET_EVENT_TCP_ACCEPTED, slot.notify);
        return true;
    }
    AcceptItem base;
    base.notify = slot.notify;
    base.dwLocalIP = slot.dwLocalIP;
    base.wLocalPort = slot.wLocalPort;
    base.dwTimeout = slot.dwAcceptTimeout.load();
    // Points the new socket's early reports at this thread, where DrainMessages picks them up by
    // kSockMessage.
    GetTimerNotify(&base.threadNotify, kSockMessage);
    base.nListenID = listenId;

    for (;;)
    {
        sockaddr_in peer = {};
        socklen_t length = sizeof(peer);
        const int fd = accept4(slot.socket, reinterpret_cast<sockaddr*>(&peer), &length,
                               SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            // A connection that was reset while it waited in the backlog concerns only itself.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // The process (or system) is out of descriptors or buffers, which a peer opening
            // connections can cause: the listen is sound, it rests a moment and is kept.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            {
                if (slot.dwPausedUntil == 0)
                    WNET_LOG("Accept paused,out of resources,listen id = %u,error = %d.\n", listenId, errno);
                // PrepareWait leaves the listen out of the poll until this tick. Otherwise the
                // waiting backlog would make poll return at once, again and again.
                slot.dwPausedUntil = WBASELIB::GetTickCount() + kResourcePauseMs;
                // 0 stands for "not resting", so a sum that wraps to it is moved on: tick
                // 4294967196 plus 100 gives 0, which becomes 1.
                if (slot.dwPausedUntil == 0)
                    slot.dwPausedUntil = 1;
                return true;
            }
            return false;
        }
        // The first accept that works ends the rest, so pause and resume are logged once per
        // shortage, not once per retry.
        if (slot.dwPausedUntil != 0)
        {
            WNET_LOG("Accept resumed,listen id = %u.\n", listenId);
            slot.dwPausedUntil = 0;
        }
        AcceptItem item = base;
        item.socket = fd;
        item.dwAcceptTime = WBASELIB::GetTickCount();
        item.dwRemoteIP = peer.sin_addr.s_addr;
        item.wRemotePort = ntohs(peer.sin_port);
        const IPText ipText(item.dwRemoteIP);
        const uint32_t sockId = m_pCallback->CreateSock(&item);
        if (sockId == 0)
        {
            WNET_LOG("CreateSock sock failed,remoteip = %s,remoteport = %d.\n", ipText.text,
                     item.wRemotePort);
            // With no socket made, the descriptor is still owned here and must be closed, or it
            // would leak.
            close(fd);
            continue;
        }
        const int on = 1;
        // Turns off Nagle's algorithm, so small writes are not held back to be merged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        WNET_LOG("Start accept sock %u,remoteip = %s,remoteport = %d.\n", sockId, ipText.text,
                 item.wRemotePort);
        m_accepts.emplace(sockId, item);
    }
}

// False means that nothing was queued: the queue was full, no event could be had or the push was
// refused. In the last case the event goes back to the pool here, as nobody else holds it.
bool CListenManager::QueueEvent(ListenSlot& slot, uint32_t code, uint32_t sockId,
                                uint32_t remoteIP, uint16_t remotePort)
{
    if (slot.queue.IsFull())
        return false;
    WNET_EVENT2* event = CGlobalConfig::AllocEvent();
    if (!event)
        return false;
    std::memset(&event->ev, 0, sizeof(event->ev));
    event->ev.nEventType = code;
    event->ev.nSockID = sockId;
    event->ev.dwRemoteIP = remoteIP;
    event->ev.wRemotePort = remotePort;
    event->ev.dwLocalIP = slot.dwLocalIP;
    event->ev.wLocalPort = slot.wLocalPort;
    if (slot.queue.Push(&event->ev))
        return true;
    CGlobalConfig::FreeEvent(event);
    return false;
}

// The event carries the listen id where other events carry a socket id. The slot remains in use
// until its owner removes it.
void CListenManager::RaiseListenError(uint32_t index)
{
    ListenSlot& slot = m_slots[index];
    const uint32_t listenId = index + 1;
    if (QueueEvent(slot, WNET_EVENT_LISTEN_CLOSED, listenId, 0, 0))
        PostNotice(listenId, WNET_EVENT_LISTEN_CLOSED, slot.notify);
}

// Caller holds m_lock. The target is copied, so a later SetSockNotify does not redirect a notice
// already waiting.
void CListenManager::PostNotice(uint32_t id, uint32_t code, const WBASE_NOTIFY& notify)
{
    m_notices.push_back(Notice{id, code, notify});
}

void CListenManager::FlushNotices()
{
    std::vector<Notice> notices;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // Once swapped out, notices are beyond the reach of RemoveListenLocked's erase; that is
        // why RemoveListen also waits on m_notifyMutex.
        notices.swap(m_notices);
    }
    for (const Notice& notice : notices)
        WNET_Notify(notice.id, notice.code, &notice.notify);
}

// The owner's notification and the TCP manager's hand-over run after the lock is released:
// the owner may call back into the network, and the TCP manager takes its table lock. Both
// run on this manager's thread, as does EarlyClose, so the record cannot change in between.
void CListenManager::HandOverSock(uint32_t sockId)
{
    AcceptItem item;
    WBASE_NOTIFY notify{};
    bool used = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_accepts.find(sockId);
        // The record is gone if the connection timed out or its listen was removed before this
        // message was read. The socket was given back then, so nothing is left to do.
        if (it == m_accepts.end())
        {
            WNET_LOG("Not found accept sock %u.\n", sockId);
            return;
        }
        item = it->second;
        m_accepts.erase(it);
        if (ListenSlot* slot = UsedSlot(item.nListenID))
        {
            used = true;
            notify = slot->notify;
            // Queued before the notification below, so that an owner calling PopupMsg from its
            // callback can find the event.
            QueueEvent(*slot, WNET_EVENT_TCP_ACCEPTED, sockId, item.dwRemoteIP, item.wRemotePort);
        }
    }
    const IPText ipText(item.dwRemoteIP);
    if (used)
    {
        // The owner hears of the connection before the hand-over lets its data be announced.
        tag_RecvedDataSock record;
        record.bNotified = WNET_Notify(item.nListenID, WNET_EVENT_TCP_ACCEPTED, &notify);
        record.nListenID = item.nListenID;
        {
            WBASELIB::WAutoLock guard(&m_lock);
            m_handedOver[sockId] = record;
        }
        m_pCallback->AcceptSock(sockId, true);
        WNET_LOG("Accept sock %u successed,remoteip = %s,remoteport = %d.\n", sockId, ipText.text,
                 item.wRemotePort);
    }
    else
    {
        m_pCallback->AcceptSock(sockId, false);
        WNET_LOG("Accept sock %u failed,remoteip = %s,remoteport = %d.\n", sockId, ipText.text,
                 item.wRemotePort);
    }
}

// There are three cases. A connection still held back, or handed over without its notification
// arriving, is released to the TCP manager here; one whose owner was notified is reported to that
// owner instead.
void CListenManager::EarlyClose(uint32_t sockId)
{
    WBASE_NOTIFY notify{};
    bool tellOwner = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_accepts.erase(sockId);
        auto record = m_handedOver.find(sockId);
        if (record != m_handedOver.end() && record->second.bNotified)
        {
            // The owner knows the connection and closes it itself.
            ListenSlot* slot = UsedSlot(record->second.nListenID);
            if (!slot)
                return;
            notify = slot->notify;
            tellOwner = true;
        }
        else if (record != m_handedOver.end())
        {
            // Never announced (or the announcement was lost): nobody else will close it.
            m_handedOver.erase(record);
        }
    }
    if (!tellOwner)
    {
        m_pCallback->AcceptSock(sockId, false);
        return;
    }
    // The id sent is the connection's, not the listen's. If the notification is not delivered, the
    // record stays.
    if (!WNET_Notify(sockId, WNET_EVENT_TCP_CLOSED, &notify))
        return;
    WBASELIB::WAutoLock guard(&m_lock);
    // The lock was released during the notification, so the record is erased by id; the iterator
    // found earlier may no longer be valid.
    m_handedOver.erase(sockId);
}

void CListenManager::ScanTimeouts(uint32_t now)
{
    for (auto it = m_accepts.begin(); it != m_accepts.end();)
    {
        const AcceptItem& item = it->second;
        // Accepted at tick 1000 with a time-out of 15000, a connection is kept at 15999 and closed
        // at 16000. That happens at the next scan, so with scans 15000 apart one accepted just
        // after a scan can last nearly 30000 ms.
        if (now - item.dwAcceptTime < item.dwTimeout)
        {
            ++it;
            continue;
        }
        m_pCallback->AcceptSock(it->first, false);
        const IPText ipText(item.dwRemoteIP);
        WNET_LOG("Accept item timeout,sock = %d,sockid = %u,destip = %s,destport = %d.\n",
                 item.socket, it->first, ipText.text, item.wRemotePort);
        // Erased last, because item refers into this record and the log line above still reads it.
        it = m_accepts.erase(it);
    }
}

} // namespace WNET_NETWORK
