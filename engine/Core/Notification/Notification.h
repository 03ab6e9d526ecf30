#pragma once
// Typed notifications: engine code and scripts connect functions, the owner fires them.
//
// Delivery rules that owners and scripts rely on:
// - slots run synchronously, on the calling thread, in connection order;
// - a slot may disconnect itself or any other slot, or call removeAll, while a delivery runs; a
//   slot disconnected before its turn is skipped, so removeAll ends the delivery after the
//   current slot;
// - a slot may fire the same notification again (nested delivery, same rules);
// - a slot connected during a delivery is first called by the next one;
// - the last delivery (notifyLast: the owner is going, as an entity's onDestroy announces) has no
//   next one: a watch connected while it runs is called in it, after the slots connected before,
//   so the holder that connected it forgets the owner before it is freed; from that delivery on
//   the notification is closed (isClosed), and the script bindings refuse to connect a function
//   that could never be called;
// - the slot list freed during a delivery (removeAll, or a nested notify that found no connected
//   slot) stays alive until the running delivery returns;
// - a Connection stays harmless after its slot was disconnected and after the notification died;
// - a watch (addWatch: an engine object's bookkeeping, such as forgetting an entity it holds when
//   the entity goes) is a slot that a script's removeAll leaves connected.
//
// Notifications are added to, fired and cleared on the main thread only: nothing here locks.
// A notification that nobody connected to costs one pointer test to fire.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

namespace detail {

// One connected function. Records are owned by their slot list; Connections watch them weakly.
struct SlotRecordBase {
    bool m_connected = true;
    bool m_isWatch = false;  // kept by disconnectAllButWatches
    int m_running = 0;  // deliveries currently inside this slot's call
    virtual ~SlotRecordBase() = default;
    // Drops the function now when it is not running, else when its call returns.
    virtual void releaseFunction() = 0;
    void disconnect() {
        if (!m_connected) return;
        m_connected = false;
        if (m_running == 0) releaseFunction();
    }
};

template <class... Args>
struct SlotRecord final : SlotRecordBase {
    explicit SlotRecord(std::function<void(Args...)>&& function) : m_function(std::move(function)) {}
    void releaseFunction() override { m_function = nullptr; }
    std::function<void(Args...)> m_function;
};

// The slot list of one notification. Held through a shared_ptr so that a delivery keeps it alive.
template <class... Args>
class SlotList {
public:
    using Record = SlotRecord<Args...>;

    std::shared_ptr<Record> connect(std::function<void(Args...)>&& function, bool watch = false) {
        // Records disconnected through their Connection are dropped here, so that connecting and
        // disconnecting without ever firing does not grow the list without bound. The list is
        // compacted only when it doubled since the last compaction: adding stays amortised
        // constant time however many slots share the notification.
        if (m_depth == 0 && m_slots.size() >= m_compactAt) compact();
        auto record = std::make_shared<Record>(std::move(function));
        record->m_isWatch = watch;
        m_slots.push_back(record);
        return record;
    }

    void disconnectAll() {
        for (const auto& record : m_slots) record->disconnect();
        m_disconnectedSeen = true;
        if (m_depth == 0) compact();
    }

    void disconnectAllButWatches() {
        for (const auto& record : m_slots)
            if (!record->m_isWatch) record->disconnect();
        m_disconnectedSeen = true;
        if (m_depth == 0) compact();
    }

    bool hasConnected() {
        for (const auto& record : m_slots)
            if (record->m_connected) return true;
        m_disconnectedSeen = m_disconnectedSeen || !m_slots.empty();
        return false;
    }

    size_t storedCount() const { return m_slots.size(); }

    size_t connectedCount() const {
        size_t count = 0;
        for (const auto& record : m_slots) count += record->m_connected ? 1 : 0;
        return count;
    }

    // Calls the slots connected when the delivery starts, skipping those disconnected meanwhile;
    // with lateWatches also the watches connected while it runs (the last delivery).
    template <class... CallArgs>
    void deliver(bool lateWatches, CallArgs&... args) {
        DepthGuard depth(*this);
        const size_t count = m_slots.size();
        for (size_t i = 0; i < count || (lateWatches && i < m_slots.size()); ++i) {
            Record* record = m_slots[i].get();  // the record outlives the call: no compaction while m_depth > 0
            if (!record->m_connected) {
                m_disconnectedSeen = true;
                continue;
            }
            if (i >= count && !record->m_isWatch) continue;
            RunningGuard running(*record);
            record->m_function(args...);
        }
    }

private:
    struct DepthGuard {
        explicit DepthGuard(SlotList& list) : m_list(list) { ++m_list.m_depth; }
        ~DepthGuard() {
            if (--m_list.m_depth == 0 && m_list.m_disconnectedSeen) m_list.compact();
        }
        SlotList& m_list;
    };
    struct RunningGuard {
        explicit RunningGuard(Record& record) : m_record(record) { ++m_record.m_running; }
        ~RunningGuard() {
            if (--m_record.m_running == 0 && !m_record.m_connected) m_record.releaseFunction();
        }
        Record& m_record;
    };

    void compact() {
        size_t kept = 0;
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i]->m_connected) {
                if (kept != i) m_slots[kept] = std::move(m_slots[i]);
                ++kept;
            }
        m_slots.resize(kept);
        m_disconnectedSeen = false;
        m_compactAt = kept < kMinCompactAt / 2 ? kMinCompactAt : 2 * kept;
    }

    static constexpr size_t kMinCompactAt = 16;

    std::vector<std::shared_ptr<Record>> m_slots;
    size_t m_compactAt = kMinCompactAt;
    int m_depth = 0;
    bool m_disconnectedSeen = false;
};

}  // namespace detail

// A handle to one connected slot. Copyable; it owns neither the slot nor the notification.
class Connection {
public:
    Connection() = default;
    explicit Connection(std::weak_ptr<detail::SlotRecordBase> record) : m_record(std::move(record)) {}

    // Disconnects the slot; later calls, or calls after the notification died, do nothing.
    void remove() {
        if (auto record = m_record.lock()) record->disconnect();
        m_record.reset();
    }
    void disconnect() { remove(); }
    bool connected() const {
        auto record = m_record.lock();
        return record && record->m_connected;
    }

private:
    std::weak_ptr<detail::SlotRecordBase> m_record;
};

template <class Signature>
class Notification;

template <class... Args>
class Notification<void(Args...)> : public RefCounted {
public:
    using Slot = std::function<void(Args...)>;
    using Signal = detail::SlotList<Args...>;

    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    ~Notification() override { removeAll(); }

    // Connects after every slot connected before; an empty slot gives an empty Connection.
    Connection add(Slot slot) {
        if (!slot) return Connection();
        if (!m_signal) m_signal = std::make_shared<Signal>();
        return Connection(m_signal->connect(std::move(slot)));
    }

    // A slot that removeAllButWatches leaves connected (the engine's bookkeeping).
    Connection addWatch(Slot slot) {
        if (!slot) return Connection();
        if (!m_signal) m_signal = std::make_shared<Signal>();
        return Connection(m_signal->connect(std::move(slot), true));
    }

    // Disconnects every slot and frees the slot list.
    void removeAll() {
        if (!m_signal) return;
        std::shared_ptr<Signal> signal = std::move(m_signal);
        m_signal.reset();
        signal->disconnectAll();
    }

    // A script's removeAll: every slot but the watches; the list goes when none is left.
    void removeAllButWatches() {
        if (!m_signal) return;
        m_signal->disconnectAllButWatches();
        if (!m_signal->hasConnected()) removeAll();
    }

    // Calls every connected slot once, in connection order. With no connected slot left the
    // slot list is freed, so later calls cost one pointer test.
    void notify(Args... args) { fire(false, args...); }

    // The owner's last firing, just before it goes: the slots are called as by notify, and the
    // watches connected meanwhile are called too (see the rules at the top). The notification
    // stays closed afterwards.
    void notifyLast(Args... args) {
        m_closed = true;
        fire(true, args...);
    }

    // Fired for the last time (or firing for the last time now): nothing connected from now on
    // is ever called.
    bool isClosed() const { return m_closed; }

    // Fires once and drops every connection: each slot runs once; a slot connected meanwhile
    // goes to a fresh list and waits for the next firing.
    void notifyOnce(Args... args) {
        std::shared_ptr<Signal> taken = std::move(m_signal);
        m_signal.reset();
        if (!taken) return;
        taken->deliver(false, args...);
        taken->disconnectAll();
    }

    bool hasSlots() const { return m_signal && m_signal->connectedCount() != 0; }
    size_t slotCount() const { return m_signal ? m_signal->connectedCount() : 0; }
    // The slot records held, disconnected ones not yet dropped included.
    size_t storedSlotCount() const { return m_signal ? m_signal->storedCount() : 0; }
    bool hasSignal() const { return m_signal != nullptr; }

private:
    // notify's delivery; the last one (notifyLast) also calls the watches connected meanwhile.
    void fire(bool last, Args&... args) {
        if (!m_signal) return;
        if (!m_signal->hasConnected()) {
            m_signal.reset();
            return;
        }
        std::shared_ptr<Signal> hold = m_signal;  // survives a removeAll inside a slot
        hold->deliver(last, args...);
    }

    std::shared_ptr<Signal> m_signal;
    bool m_closed = false;
};

}  // namespace QOREngine
