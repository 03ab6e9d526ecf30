/*
 * Keeps progress in memory as tag, then state, then a list of string values, and moves it to and
 * from XML. Reading ends in load(document), which empties m_tags and refills it through addState;
 * saveToElement walks the same maps to write them. Before stored records are dropped, noteRemoval
 * or setDeletionCause runs, because the cause has to be set while the record still exists. Whether
 * m_profile is set decides where save() goes: to the profiles manager for a bound state, to
 * savePlain for a free one.
 */
#include "Core/Serialization/GameState.h"

#include <algorithm>

#include "Core/Assert.h"
#include "Core/Pointers/LuaCheckedPtr.h"
#include "Core/Serialization/PlayerFiles.h"
#include "Core/Serialization/ProfilesManager.h"

namespace QOREngine {

const char* const DEFAULT_TAG_NAME = "Default";

bool GameState::GameStateRecord::hasValue(const std::string& value) const {
    return std::find(m_values.begin(), m_values.end(), value) != m_values.end();
}

// Later duplicates stay: removing "a" from {"a", "b", "a"} leaves {"b", "a"}. The record itself
// may end up with no values; GameState::removeStateValue is what then drops the whole state.
void GameState::GameStateRecord::removeValue(const std::string& value) {
    auto it = std::find(m_values.begin(), m_values.end(), value);
    // Without this return an absent value would reach erase() with the end iterator, which is
    // undefined behaviour.
    if (!QOR_CHECK(hasValue(value))) return;
    m_values.erase(it);
}

const std::string& GameState::GameStateRecord::operator[](uint32_t i) const {
    // The result is returned by reference, so it needs a string that outlives the call; one that
    // is never destroyed also stays valid while other statics are torn down at exit.
    static const std::string* kEmpty = new std::string();  // never destroyed
    if (!QOR_CHECK(i < getSize())) return *kEmpty;
    return m_values[i];
}

// Looks up with find and count rather than operator[], which would insert an empty tag merely
// because someone asked.
bool GameState::hasState(const std::string& state, const std::string& tag) const {
    auto t = m_tags.find(tag);
    return t != m_tags.end() && t->second.count(state) != 0;
}

// Both operator[] calls create what is missing, so the first value brings the tag and the state
// into being. Values are not made unique: adding "x" twice stores it twice.
void GameState::addState(const std::string& state, const std::string& value, const std::string& tag) {
    m_tags[tag][state].addValue(value);
}

// Replaces the first value and leaves the rest: {"a", "b"} set to "c" becomes {"c", "b"}. Index 0
// relies on the rule that a stored state has at least one value.
void GameState::setState(const std::string& state, const std::string& value, const std::string& tag) {
    if (hasState(state, tag)) {
        m_tags[tag][state].values()[0] = value;
        return;
    }
    addState(state, value, tag);
}

GameState::GameStateRecord& GameState::getState(const std::string& state, const std::string& tag) {
    if (!QOR_CHECK(hasState(state, tag))) {
        // Reset on each miss, so that values a caller added to the detached record earlier do not
        // show up in a later failed lookup.
        m_detached = GameStateRecord();
        return m_detached;
    }
    return m_tags[tag][state];
}

// Must run before the map is emptied, since it writes to the records themselves. The text is built
// in pieces: state "door" in tag "Default" under clear() gives "The state 'door' of tag 'Default'
// went: every tag was cleared."
void GameState::noteRemoval(States& states, const std::string& cause) {
    for (auto& state : states)
        if (state.second.m_checkData) setDeletionCause(&state.second, "The state '" + state.first + "' " + cause);
}

void GameState::removeAllTags(const std::string& cause) {
    for (auto& tag : m_tags) noteRemoval(tag.second, "of tag '" + tag.first + "' went: " + cause);
    m_tags.clear();
}

GameState::~GameState() { removeAllTags("its game state was destroyed."); }

// m_profile keeps its null initialiser. If the pointer were copied, saving the copy would write
// the player's own file.
GameState::GameState(const GameState& other) : m_tags(other.m_tags), m_path(other.m_path), m_key(other.m_key) {}

GameState& GameState::operator=(const GameState& other) {
    // Assigning to itself must stop here: the next step empties m_tags, which would then also be
    // the source of the copy.
    if (this == &other) return *this;
    removeAllTags("its game state was assigned another one.");
    m_tags = other.m_tags;
    // A profile's progress stays bound to the profile's own file: taking the other's path would
    // make this player's saves overwrite another file (another player's, say) while its own
    // file goes stale.
    if (!m_profile) {
        m_path = other.m_path;
        m_key = other.m_key;
    }
    return *this;
}

void GameState::removeState(const std::string& state, const std::string& tag) {
    QOR_ASSERT(hasState(state, tag));
    States& states = m_tags[tag];
    auto found = states.find(state);
    if (found == states.end()) return;
    if (found->second.m_checkData)
        setDeletionCause(&found->second, "The state '" + state + "' of tag '" + tag + "' was removed.");
    states.erase(found);
}

// Removing the last value removes the state too, which keeps the rule that a stored state is never
// empty. The record reference is dangling after removeState, so nothing may use it past that call.
void GameState::removeStateValue(const std::string& state, const std::string& value, const std::string& tag) {
    if (!QOR_CHECK(hasState(state, tag))) return;
    GameStateRecord& record = m_tags[tag][state];
    record.removeValue(value);
    if (record.getSize() == 0) removeState(state, tag);
}

void GameState::clear(const std::string& tag) {
    if (tag.empty()) {
        removeAllTags("every tag was cleared.");
        return;
    }
    auto t = m_tags.find(tag);
    if (t == m_tags.end()) return;
    noteRemoval(t->second, "of tag '" + tag + "' went: the tag was cleared.");
    // Empties the inner map but leaves the tag's entry, so saveToElement still writes a Tag
    // element for it.
    t->second.clear();
}

}  // namespace QOREngine

// ---- files ----

namespace QOREngine {

namespace {

// These names are the file format, so changing one makes files already written unreadable. The
// assertions in load() spell some of them out as literals and have to change along with them.
const char* const kRootElement = "GameState";
const char* const kDataElement = "Data";
const char* const kTagsElement = "Tags";
const char* const kTagElement = "Tag";
const char* const kStateElement = "State";
const char* const kNameAttribute = "Name";
const char* const kValueAttribute = "Value";

}  // namespace

// The key must be stored before load(path) runs, because load takes it from m_key and not from a
// parameter.
GameState::GameState(const std::string& path, const std::string& key) : m_path(path), m_key(key) { load(path); }

GameState::GameState(const std::string& path, const XMLDocument& document, const std::string& key)
    : m_path(path), m_key(key) {
    load(document);
}

// The file is read into a local document first; the current content is dropped in load(document),
// which a failed read never reaches.
bool GameState::load(const std::string& path) {
    XMLDocument document(kRootElement);
    if (!document.LoadFromFile(path, m_key)) return false;
    return load(document);
}

bool GameState::load(const XMLDocument& document) {
    removeAllTags("its game state was loaded again.");
    const XMLDocument::ElementPtr root = document.GetRootElement();
    QOR_ASSERT(root->GetName() == "GameState");
    XMLDocument::ElementPtr data;
    for (const XMLDocument::ElementPtr& child : root->children()) {
        if (child->GetName() == kDataElement) {
            data = child;
            break;
        }
    }
    // A document without "Data" is still a successful load: the old content is already gone and
    // the game state is left empty.
    if (!data) return true;
    for (const XMLDocument::ElementPtr& tags : data->children()) {
        if (tags->GetName() != kTagsElement) continue;
        for (const XMLDocument::ElementPtr& elem_tag : tags->children()) {
            QOR_ASSERT(elem_tag->GetName() == "Tag");
            // A tag without a name, or a state without name or value, is skipped.
            if (!elem_tag->HasAttribute(kNameAttribute)) continue;
            const std::string tag = elem_tag->GetAttributeValue(kNameAttribute);
            for (const XMLDocument::ElementPtr& elem : elem_tag->children()) {
                QOR_ASSERT(elem->GetName() == "State");
                if (!elem->HasAttribute(kNameAttribute) || !elem->HasAttribute(kValueAttribute)) continue;
                // Repeated State elements with one name append to the same record, so its values
                // come back in file order.
                addState(elem->GetAttributeValue(kNameAttribute), elem->GetAttributeValue(kValueAttribute), tag);
            }
        }
    }
    return true;
}

// A state with values {"a", "b"} becomes two State elements with the same Name, in list order.
// Tags and states follow the order of the maps, so equal content is written in the same order.
void GameState::saveToElement(const XMLDocument::ElementPtr& parent) const {
    auto data = std::make_shared<XMLDocument::XMLElement>(kDataElement);
    auto tags = std::make_shared<XMLDocument::XMLElement>(kTagsElement);
    for (const auto& tag : m_tags) {
        auto tagElement = std::make_shared<XMLDocument::XMLElement>(kTagElement);
        tagElement->AddAttribute(kNameAttribute, tag.first);
        for (const auto& state : tag.second) {
            for (const std::string& value : state.second.values()) {
                auto stateElement = std::make_shared<XMLDocument::XMLElement>(kStateElement);
                stateElement->AddAttribute(kNameAttribute, state.first);
                stateElement->AddAttribute(kValueAttribute, value);
                tagElement->addChild(stateElement);
            }
        }
        tags->addChild(tagElement);
    }
    data->addChild(tags);
    parent->addChild(data);
}

void GameState::setPath(const std::string& path) {
    if (QOR_CHECK(!m_profile)) m_path = path;
}

void GameState::setKey(const std::string& key) {
    if (QOR_CHECK(!m_profile)) m_key = key;
}

bool GameState::save() const {
    if (m_profile) return ProfilesManager::saveProfileFile(*m_profile);
    return savePlain(m_path);
}

bool GameState::save(const std::string& path) const {
    // The plain layout would lose the preferences and checksum of the player's file, so the
    // profile's own path, however it is spelled, goes through save().
    if (m_profile && PlayerFiles::sameFile(path, m_path)) return save();
    return savePlain(path);
}

bool GameState::savePlain(const std::string& path) const {
    // The plain layout has neither preferences nor checksum: over a player's file it would make
    // that player unreadable at the next start.
    if (!ProfilesManager::mayWritePlainFile(path)) return false;
    XMLDocument document(kRootElement);
    saveToElement(document.GetRootElement());
    // The key is m_key even when path is not the stored one, so a copy is written with the same
    // key as the original.
    return document.Save(path, m_key);
}

}  // namespace QOREngine
