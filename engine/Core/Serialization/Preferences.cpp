/*
 * Holds three volumes and three switches and exchanges them with the "Preferences" element inside
 * a document's "Data". Both directions go by key: save() asks getText for each key in kKeys, and
 * load() hands each child's name and text to setText. Volumes from the descriptor, the setters and
 * files all pass through storeVolume, so the same range rule applies to each source. save() needs
 * a document whose root already has a "Data" child, such as the one GameState::saveToElement
 * appends.
 */
#include "Core/Serialization/Preferences.h"

#include <cmath>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Core/Serialization/PlayerFiles.h"
#include "Core/StaticConstants.h"
#include "Main/QORApplicationDescriptor.h"
#include "ResourceManager/XMLDocument.h"

namespace QOREngine {

namespace {

// Has to match the "Data" name used by GameState, because the preferences are stored in that same
// element, next to its "Tags".
const char* const kDataElement = "Data";
// In the order the record is written.
const char* const kKeys[] = {kPreferenceMusicVolume, kPreferenceSoundVolume, kPreferenceVoiceVolume,
                             kPreferenceFullscreen,  kPreferenceWidescreen,  kPreferenceCustomCursor};

XMLDocument::ElementPtr firstChildNamed(const XMLDocument::ElementPtr& parent, const std::string& name) {
    for (const XMLDocument::ElementPtr& child : parent->children())
        if (child->GetName() == name) return child;
    return XMLDocument::ElementPtr();
}

// A volume stored within [0, 1]; false (the stored volume kept) for NaN.
bool storeVolume(float& stored, float volume, const char* key) {
    // NaN needs its own test: it compares false with everything, so the clamp below would let it
    // through unchanged.
    if (std::isnan(volume)) {
        QOR_LOG_WARNING("Preferences: %s cannot be NaN; it stays %s.", key, PlayerFiles::formatFloat(stored).c_str());
        return false;
    }
    // 1.5 is stored as 1 and -0.2 as 0, and infinity ends at 1. A clamped volume still counts as
    // stored and returns true; the warning is the only sign of the change.
    const float clamped = volume < 0.f ? 0.f : (volume > 1.f ? 1.f : volume);
    if (clamped != volume)
        QOR_LOG_WARNING("Preferences: %s %s is outside [0, 1]; %s is kept.", key, PlayerFiles::formatFloat(volume).c_str(),
                        PlayerFiles::formatFloat(clamped).c_str());
    stored = clamped;
    return true;
}

}  // namespace

// Goes through the setters so that descriptor defaults outside the range are clamped as well; a
// NaN default leaves the member at its initial value.
Preferences::Preferences() {
    const QORApplicationDescriptor& descriptor = QORApplicationDescriptor::current();
    setMusicVolume(descriptor.m_defaultMusicVolume);
    setSoundVolume(descriptor.m_defaultSoundVolume);
    setVoiceVolume(descriptor.m_defaultVoiceVolume);
}

void Preferences::setMusicVolume(float volume) { storeVolume(m_musicVolume, volume, kPreferenceMusicVolume); }
void Preferences::setSoundVolume(float volume) { storeVolume(m_soundVolume, volume, kPreferenceSoundVolume); }
void Preferences::setVoiceVolume(float volume) { storeVolume(m_voiceVolume, volume, kPreferenceVoiceVolume); }

// Works in two passes. Preferences elements already present have their values replaced in place,
// so saving into the same document again does not add a second one. If none was found, a new
// element with all the keys is added to each "Data" collected on the way.
void Preferences::save(XMLDocument& document) const {
    const XMLDocument::ElementPtr root = document.GetRootElement();
    bool updated = false;
    std::vector<XMLDocument::ElementPtr> dataElements;
    for (const XMLDocument::ElementPtr& data : root->children()) {
        if (data->GetName() != kDataElement) continue;
        dataElements.push_back(data);
        XMLDocument::ElementPtr preferences = firstChildNamed(data, kPreferencesElement);
        if (!preferences) continue;
        updated = true;
        for (const char* key : kKeys)
            for (const XMLDocument::ElementPtr& child : preferences->children())
                if (child->GetName() == key) child->SetValue(getText(key));
    }
    if (updated) return;
    const bool elem_added = !dataElements.empty();
    QOR_ASSERT(elem_added);
    for (const XMLDocument::ElementPtr& data : dataElements) {
        auto preferences = std::make_shared<XMLDocument::XMLElement>(kPreferencesElement);
        for (const char* key : kKeys) {
            auto child = std::make_shared<XMLDocument::XMLElement>(key);
            child->SetValue(getText(key));
            preferences->addChild(child);
        }
        data->addChild(preferences);
    }
}

// Values are applied as they are met, so with a repeated key the last usable one wins. The result
// of setText is ignored on purpose of continuing: an unknown key or unreadable text leaves that
// setting as it was and the rest still load.
void Preferences::load(const XMLDocument& document) {
    const XMLDocument::ElementPtr root = document.GetRootElement();
    for (const XMLDocument::ElementPtr& data : root->children()) {
        if (data->GetName() != kDataElement) continue;
        XMLDocument::ElementPtr preferences = firstChildNamed(data, kPreferencesElement);
        if (!preferences) continue;
        for (const XMLDocument::ElementPtr& child : preferences->children()) setText(child->GetName(), child->GetValue());
    }
}

// An unknown key gives an empty string. A key added to kKeys needs a branch both here and in
// setText, or it would be saved as empty text and ignored on loading.
std::string Preferences::getText(const std::string& key) const {
    if (key == kPreferenceMusicVolume) return PlayerFiles::formatFloat(m_musicVolume);
    if (key == kPreferenceSoundVolume) return PlayerFiles::formatFloat(m_soundVolume);
    if (key == kPreferenceVoiceVolume) return PlayerFiles::formatFloat(m_voiceVolume);
    if (key == kPreferenceFullscreen) return PlayerFiles::formatBool(m_fullscreen);
    if (key == kPreferenceWidescreen) return PlayerFiles::formatBool(m_widescreen);
    if (key == kPreferenceCustomCursor) return PlayerFiles::formatBool(m_customCursor);
    return std::string();
}

// Parsing comes first and storing only follows if it succeeds, so bad text never touches the
// setting. For a volume, "abc" fails in parseFloat, "nan" parses but is refused by storeVolume,
// and "1.5" returns true with 1 stored.
bool Preferences::setText(const std::string& key, const std::string& text) {
    float volume = 0.f;
    if (key == kPreferenceMusicVolume)
        return PlayerFiles::parseFloat(text, volume) && storeVolume(m_musicVolume, volume, kPreferenceMusicVolume);
    if (key == kPreferenceSoundVolume)
        return PlayerFiles::parseFloat(text, volume) && storeVolume(m_soundVolume, volume, kPreferenceSoundVolume);
    if (key == kPreferenceVoiceVolume)
        return PlayerFiles::parseFloat(text, volume) && storeVolume(m_voiceVolume, volume, kPreferenceVoiceVolume);
    // parseBool writes straight into the member; that is sound because it assigns only once the
    // whole text has been accepted.
    if (key == kPreferenceFullscreen) return PlayerFiles::parseBool(text, m_fullscreen);
    if (key == kPreferenceWidescreen) return PlayerFiles::parseBool(text, m_widescreen);
    if (key == kPreferenceCustomCursor) return PlayerFiles::parseBool(text, m_customCursor);
    return false;
}

}  // namespace QOREngine
