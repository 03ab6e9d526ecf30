#include "Core/Serialization/Profile.h"

namespace QOREngine {

Profile::Profile(const std::string& name, const std::string& path, const std::string& key) : m_name(name) {
    m_gameState.setPath(path);
    m_gameState.setKey(key);
}

}  // namespace QOREngine
