#include "Core/Serialization/GameState.h"

#include <algorithm>

#include "Core/Assert.h"

namespace QOREngine {

const char* const DEFAULT_TAG_NAME = "Default";

bool GameState::GameStateRecord::hasValue(const std::string& value) const {
    return std::find(m_values.begin(), m_values.end(), value) != m_values.end();
}

void GameState::GameStateRecord::removeValue(const std::string& value) {
    auto it = std::find(m_values.begin(), m_values.end(), value);
    if (!QOR_CHECK(hasValue(value))) return;
    m_values.erase(it);
}

const std::string& GameState::GameStateRecord::operator[](uint32_t i) const {
    static const std::string kEmpty;
    if (!QOR_CHECK(i < getSize())) return kEmpty;
    return m_values[i];
}

bool GameState::hasState(const std::string& state, const std::string& tag) const {
    auto t = m_tags.find(tag);
    return t != m_tags.end() && t->second.count(state) != 0;
}

void GameState::addState(const std::string& state, const std::string& value, const std::string& tag) {
    m_tags[tag][state].addValue(value);
}

void GameState::setState(const std::string& state, const std::string& value, const std::string& tag) {
    if (hasState(state, tag)) {
        m_tags[tag][state].values()[0] = value;
        return;
    }
    addState(state, value, tag);
}

GameState::GameStateRecord& GameState::getState(const std::string& state, const std::string& tag) {
    if (!QOR_CHECK(hasState(state, tag))) {
        m_detached = GameStateRecord();
        return m_detached;
    }
    return m_tags[tag][state];
}

void GameState::removeState(const std::string& state, const std::string& tag) {
    QOR_ASSERT(hasState(state, tag));
    m_tags[tag].erase(state);
}

void GameState::removeStateValue(const std::string& state, const std::string& value, const std::string& tag) {
    if (!QOR_CHECK(hasState(state, tag))) return;
    GameStateRecord& record = m_tags[tag][state];
    record.removeValue(value);
    if (record.getSize() == 0) removeState(state, tag);
}

void GameState::clear(const std::string& tag) {
    if (tag.empty()) {
        m_tags.clear();
        return;
    }
    auto t = m_tags.find(tag);
    if (t != m_tags.end()) t->second.clear();
}

}  // namespace QOREngine
