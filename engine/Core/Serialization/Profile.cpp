/*
 * Makes a player from its state file or from a document already read.
 */
#include "Core/Serialization/Profile.h"

namespace QOREngine {

Profile::Profile(const std::string& name, const std::string& path, const std::string& key)
    : m_gameState(path, key), m_name(name) {
    // The game state's constructor has already finished by now, without knowing its profile.
    m_gameState.m_profile = this;
}

Profile::Profile(const std::string& name, const std::string& path, const XMLDocument& document, const std::string& key)
    : m_gameState(path, document, key), m_name(name) {
    m_gameState.m_profile = this;
}

}  // namespace QOREngine
