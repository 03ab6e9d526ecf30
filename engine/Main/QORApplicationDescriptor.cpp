#include "Main/QORApplicationDescriptor.h"

#include <atomic>
#include <cstdlib>

namespace QOREngine {

namespace {
std::atomic<const QORApplicationDescriptor*> g_activeDescriptor{nullptr};

// A variable set to nothing counts as unset: the game's built-in value stands (an empty password
// or key given to the game's start would otherwise take the place of the one it ships with).
void readSecret(const char* variable, std::string& field) {
    const char* value = std::getenv(variable);
    if (value && *value) field = value;
}
}  // namespace

void QORApplicationDescriptor::readSecretsFromEnvironment() {
    readSecret("QOR_PACKAGE_PASSWORD", m_packagePassword);
    readSecret("QOR_SCRIPT_KEY", m_scriptKey);
    readSecret("QOR_SAVE_KEY", m_saveKey);
}

const QORApplicationDescriptor* QORApplicationDescriptor::active() { return g_activeDescriptor.load(); }

const QORApplicationDescriptor& QORApplicationDescriptor::current() {
    static const QORApplicationDescriptor* defaults = new QORApplicationDescriptor();  // never destroyed
    const QORApplicationDescriptor* descriptor = active();
    return descriptor ? *descriptor : *defaults;
}

void QORApplicationDescriptor::setActive(const QORApplicationDescriptor* descriptor) {
    g_activeDescriptor.store(descriptor);
}

}  // namespace QOREngine
