#include "Core/Pointers/RefCounted.h"

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Core/Pointers/LuaCheckedPtr.h"

namespace QOREngine {

namespace {
std::atomic<uint32_t> g_creationCounter{0};
}

Validated::Validated() : m_signature(kAliveSignature), m_valId(++g_creationCounter), m_checkData(nullptr) {}

Validated::Validated(const Validated&) : Validated() {}

Validated::~Validated() {
    assertValidity();
    if (m_checkData) {
        m_checkData->assertValidity();
        m_checkData->m_pointer = nullptr;
        m_checkData = nullptr;
    }
    // Volatile stores: the object's lifetime ends here, so an optimiser would drop plain stores
    // as dead, and a later check through a stale pointer would find the living signature.
    *static_cast<volatile uint64_t*>(&m_valId) = 0;
    *static_cast<volatile uint32_t*>(&m_signature) = kDeadSignature;
}

uint32_t Validated::lastCreationNumber() { return g_creationCounter.load(); }

void Validated::assertValidity() const {
    if (m_signature != kAliveSignature)
        reportAssertion("m_signature == 0xDEADBEEF", __FILE__, __LINE__, "QOREngine::Validated::assertValidity");
}

void Validated::assertValidity(uint32_t valId) const {
    if (m_signature == kAliveSignature && m_valId == valId) return;
    INSTANCE(Log)->error("Invalid object access - ID [%d].", static_cast<int>(valId));
    if (m_signature != kAliveSignature)
        reportAssertion("m_signature == 0xDEADBEEF", __FILE__, __LINE__, "QOREngine::Validated::assertValidity");
    if (m_valId != valId)
        reportAssertion("m_valId == valId", __FILE__, __LINE__, "QOREngine::Validated::assertValidity");
}

std::mutex& RefCounted::referenceMutex() {
    static std::mutex mutex;
    return mutex;
}

RefCounted::~RefCounted() = default;

void RefCounted::retain() {
    assertValidity();
    std::lock_guard<std::mutex> lock(referenceMutex());
    ++m_referencesCount;
}

bool RefCounted::release() {
    assertValidity();
    bool unowned = false;
    {
        std::lock_guard<std::mutex> lock(referenceMutex());
        if (m_referencesCount <= 0) {
            unowned = true;
        } else if (--m_referencesCount > 0) {
            return false;
        }
    }
    if (unowned) {
        // Releasing an object nobody owns would free memory that belongs to its real owner:
        // report it and leave the object alone.
        reportAssertion("m_referencesCount > 0", __FILE__, __LINE__, "QOREngine::RefCounted::release");
        return false;
    }
    delete this;
    return true;
}

int32_t RefCounted::getReferencesCount() const {
    std::lock_guard<std::mutex> lock(referenceMutex());
    return m_referencesCount;
}

}  // namespace QOREngine
