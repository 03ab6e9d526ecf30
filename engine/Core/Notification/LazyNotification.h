#pragma once
// A notification member that takes one pointer in its owner until it is used: the notification
// is made when something connects to it (or a script reads the property that shows it) and
// lives as long as the owner. Firing it while nothing was ever connected costs one pointer test.
// Scripts see the notification itself, the same object on every read, with its usual rules.
#include <cstddef>
#include <memory>
#include <utility>

#include "Core/Notification/Notification.h"

namespace QOREngine {

template <class Signature>
class LazyNotification;

template <class... Args>
class LazyNotification<void(Args...)> {
public:
    using Type = Notification<void(Args...)>;

    LazyNotification() = default;
    LazyNotification(const LazyNotification&) = delete;
    LazyNotification& operator=(const LazyNotification&) = delete;

    // The notification, made on first use.
    Type& get() {
        if (!m_notification) m_notification = std::make_unique<Type>();
        return *m_notification;
    }
    // The notification when it was made, else null.
    Type* existing() const { return m_notification.get(); }

    // An empty slot connects nothing and makes nothing.
    Connection add(typename Type::Slot slot) {
        if (!slot) return Connection();
        return get().add(std::move(slot));
    }
    Connection addWatch(typename Type::Slot slot) {
        if (!slot) return Connection();
        return get().addWatch(std::move(slot));
    }
    void removeAll() {
        if (m_notification) m_notification->removeAll();
    }
    void notify(Args... args) {
        if (m_notification) m_notification->notify(args...);
    }
    // The owner's last firing (Notification::notifyLast).
    void notifyLast(Args... args) {
        if (m_notification) m_notification->notifyLast(args...);
    }
    void notifyOnce(Args... args) {
        if (m_notification) m_notification->notifyOnce(args...);
    }
    bool hasSlots() const { return m_notification && m_notification->hasSlots(); }
    size_t slotCount() const { return m_notification ? m_notification->slotCount() : 0; }

private:
    std::unique_ptr<Type> m_notification;
};

}  // namespace QOREngine
