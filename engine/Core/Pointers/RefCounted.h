#pragma once
// Validity records and intrusive reference counting for engine objects.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace QOREngine {

class LuaCheckData;

// Base part of every engine object: a signature and a creation number that let operations
// detect use after destruction, and the back pointer to the object's script liveness record.
class Validated {
public:
    static constexpr uint32_t kAliveSignature = 0xDEADBEEFu;
    static constexpr uint32_t kDeadSignature = 0xFFFFFFFFu;

    Validated();
    Validated(const Validated&);
    Validated& operator=(const Validated&) { return *this; }
    ~Validated();

    void assertValidity() const;
    void assertValidity(uint32_t valId) const;
    bool isValid() const { return m_signature == kAliveSignature; }

    uint64_t getValId() const { return m_valId; }
    uint32_t getObjectId() const { return static_cast<uint32_t>(m_valId); }

    // The number the next constructed object will take is this plus one.
    static uint32_t lastCreationNumber();

    uint32_t m_signature;
    uint64_t m_valId;
    LuaCheckData* m_checkData;
};

// Intrusive reference count; all changes are serialised by one process-wide mutex.
class RefCounted : public Validated {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) : Validated() {}
    RefCounted& operator=(const RefCounted&) { return *this; }

    void retain();
    // Returns true when this call deleted the object.
    virtual bool release();
    virtual ~RefCounted();

    int32_t getReferencesCount() const;

protected:
    int32_t m_referencesCount = 0;
    static std::mutex& referenceMutex();
};

// The engine's smart pointer to reference-counted objects.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    Ptr(T* object) : m_object(object) {
        if (m_object) m_object->retain();
    }
    Ptr(const Ptr& other) : m_object(other.m_object) {
        if (m_object) m_object->retain();
    }
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    Ptr(const Ptr<U>& other) : m_object(other.get()) {
        if (m_object) m_object->retain();
    }
    Ptr(Ptr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~Ptr() { reset(); }

    Ptr& operator=(const Ptr& other) {
        assign(other.m_object);
        return *this;
    }
    Ptr& operator=(T* object) {
        assign(object);
        return *this;
    }
    Ptr& operator=(Ptr&& other) noexcept {
        if (this != &other) {
            T* old = m_object;
            m_object = other.m_object;
            other.m_object = nullptr;
            if (old) old->release();  // also right when both held the same object
        }
        return *this;
    }

    void reset() {
        T* old = m_object;
        m_object = nullptr;
        if (old) old->release();
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const Ptr& other) const { return m_object == other.m_object; }
    bool operator!=(const Ptr& other) const { return m_object != other.m_object; }
    bool operator==(const T* other) const { return m_object == other; }
    bool operator!=(const T* other) const { return m_object != other; }
    bool operator<(const Ptr& other) const { return m_object < other.m_object; }

    template <class U>
    Ptr<U> cast() const {
        return Ptr<U>(dynamic_cast<U*>(m_object));
    }

private:
    void assign(T* object) {
        if (object == m_object) return;
        if (object) object->retain();  // the new one first: both may share an owner
        T* old = m_object;
        m_object = object;
        if (old) old->release();
    }
    T* m_object = nullptr;
};

}  // namespace QOREngine
