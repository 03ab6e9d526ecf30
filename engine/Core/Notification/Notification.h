#pragma once
// Typed notifications: engine code and scripts connect functions, the owner fires them.
// Slots run in connection order; a slot may disconnect any slot, clear the notification or
// fire it again while a delivery runs.
#include <functional>
#include <memory>
#include <utility>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/dummy_mutex.hpp>
#include <boost/signals2/signal_type.hpp>

#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

// A handle to one connected slot; stays harmless after the slot or the notification is gone.
class Connection {
public:
    Connection() = default;
    explicit Connection(boost::signals2::connection connection) : m_connection(std::move(connection)) {}

    void remove() { m_connection.disconnect(); }
    bool connected() const { return m_connection.connected(); }

private:
    boost::signals2::connection m_connection;
};

template <class Signature>
class Notification;

template <class... Args>
class Notification<void(Args...)> : public RefCounted {
public:
    using Slot = std::function<void(Args...)>;
    // Notifications are fired on the main thread only, so the signal takes no lock.
    using Signal = typename boost::signals2::signal_type<
        void(Args...), boost::signals2::keywords::mutex_type<boost::signals2::dummy_mutex>>::type;

    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    ~Notification() override { removeAll(); }

    Connection add(Slot slot) {
        if (!slot) return Connection();
        if (!m_signal) m_signal = std::make_shared<Signal>();
        return Connection(m_signal->connect(std::move(slot)));
    }

    void removeAll() {
        if (!m_signal) return;
        std::shared_ptr<Signal> signal = std::move(m_signal);
        m_signal.reset();
        signal->disconnect_all_slots();
    }

    // Calls every connected slot once, in connection order.
    void notify(Args... args) {
        if (!m_signal) return;
        if (m_signal->empty()) {
            m_signal.reset();
            return;
        }
        std::shared_ptr<Signal> hold = m_signal;  // survives a removeAll inside a slot
        (*hold)(args...);
    }

    // Fires and drops every connection: each slot runs once; slots added meanwhile wait.
    void notifyOnce(Args... args) {
        std::shared_ptr<Signal> taken = std::move(m_signal);
        m_signal.reset();
        if (!taken) return;
        (*taken)(args...);
        taken->disconnect_all_slots();
    }

    bool hasSlots() const { return m_signal && !m_signal->empty(); }
    size_t slotCount() const { return m_signal ? m_signal->num_slots() : 0; }
    bool hasSignal() const { return m_signal != nullptr; }

private:
    std::shared_ptr<Signal> m_signal;
};

}  // namespace QOREngine
