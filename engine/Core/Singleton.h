#pragma once
// Process-wide managers: created on first use through INSTANCE(T), destroyed explicitly by the
// application at shutdown or by an exit handler registered at the first access.
//
// Exit handlers run in the reverse order of their registration, which for the managers is the
// order of their first use, not the order the application shuts them down in. So while the
// application runs, an exit() called from inside any call (a library's, a script's os.exit)
// destroys nothing: the first exit destroyer to run hands the process to the application's
// immediate end (the players' save and the log's last rows, then the end, with exit()'s status).
// Afterwards the exit destroyers only meet the managers that the application's shutdown leaves to
// them. Function-local statics that exit handlers or that end may reach are never destroyed.
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace QOREngine {

// Set by the application while it runs (see above); called with exit()'s status, it does not
// return.
inline std::atomic<void (*)(int status)> g_exitWhileRunning{nullptr};

template <class T> class SingletonWrapper;

template <class T>
class Singleton {
public:
    virtual void initSingleton() {}
    virtual ~Singleton() = default;
    // Deletes the object; a manager may override it to defer its own destruction.
    virtual void destroy() { delete this; }

    static T* m_instance;
    static bool m_isDestroyed;

    // The accessor behind INSTANCE(T): never returns null; an access after destruction revives.
    static T* instance() {
        registerExitDestroyer();
        if (!m_instance) {
            T* created = new SingletonWrapper<T>();
            m_instance = created;  // published before initSingleton, so it may use INSTANCE(T)
            static_cast<Singleton<T>*>(created)->initSingleton();
        }
        return m_instance;
    }

    // Explicit destruction, used at shutdown. The object stays reachable through INSTANCE(T)
    // while its destructor runs (a destructor that logs must not create a second object).
    static void destroyInstance() {
        m_isDestroyed = true;
        if (T* object = m_instance) {
            static_cast<Singleton<T>*>(object)->destroy();
            m_instance = nullptr;
        }
    }

    static bool exists() { return m_instance != nullptr; }

protected:
    Singleton() = default;

private:
    // At process exit: destroys what nobody destroyed explicitly, and also an object that was
    // revived by an access after its explicit destruction, so that its destructor still runs.
    static void exitDestroyer(int status, void*) {
        if (void (*running)(int) = g_exitWhileRunning.load()) running(status);
        if (m_isDestroyed && !m_instance) return;
        destroyInstance();
    }
    static void registerExitDestroyer() {
        static std::atomic<bool> registered{false};
        if (registered.load(std::memory_order_acquire)) return;
        static std::once_flag once;
        std::call_once(once, [] {
            ::on_exit(&Singleton<T>::exitDestroyer, nullptr);
            registered.store(true, std::memory_order_release);
        });
    }
};

template <class T> T* Singleton<T>::m_instance = nullptr;
template <class T> bool Singleton<T>::m_isDestroyed = false;

// The most-derived type of every manager object.
template <class T>
class SingletonWrapper final : public T {
public:
    SingletonWrapper() = default;
};

}  // namespace QOREngine

#define INSTANCE(T) (::QOREngine::Singleton<T>::instance())
