#pragma once
// One player's settings: three category volumes (factors from 0 to 1), the fullscreen and
// widescreen choices and whether the game's own cursor is shown. Stored in the player's state
// file as Data/Preferences with the keys below; numbers are written and read in the C locale.
#include <string>

namespace QOREngine {

class XMLDocument;

class Preferences {
public:
    // The application descriptor's default volumes, fullscreen on, widescreen off, custom cursor
    // shown.
    Preferences();

    // Volumes lie in [0, 1]: a value outside is clamped (1e30 gives 1, a negative one 0) and NaN
    // keeps the previous volume, each with a warning row; the same holds for what a file holds.
    float getMusicVolume() const { return m_musicVolume; }
    void setMusicVolume(float volume);
    float getSoundVolume() const { return m_soundVolume; }
    void setSoundVolume(float volume);
    float getVoiceVolume() const { return m_voiceVolume; }
    void setVoiceVolume(float volume);
    bool isFullScreen() const { return m_fullscreen; }
    void setFullScreen(bool fullscreen) { m_fullscreen = fullscreen; }
    bool isWidescreen() const { return m_widescreen; }
    void setWidescreen(bool widescreen) { m_widescreen = widescreen; }
    bool isShowCustomCursor() const { return m_customCursor; }
    void setShowCustomCursor(bool show) { m_customCursor = show; }

    // Writes the record into every "Data" child of a state document's root: the key elements of
    // the first "Preferences" of each are updated (missing keys are not added); when no "Data"
    // child has one, a new "Preferences" with the six keys is appended to each "Data" child.
    void save(XMLDocument& document) const;
    // Reads the key elements present under each "Data"'s first "Preferences"; others stay.
    void load(const XMLDocument& document);

    // The text form of one key's field; empty for an unknown key.
    std::string getText(const std::string& key) const;
    // Stores a key's text; an unknown key, a text that does not convert or a NaN volume changes
    // nothing (false); a volume outside [0, 1] is stored clamped.
    bool setText(const std::string& key, const std::string& text);

private:
    float m_musicVolume = 0.5f;
    float m_soundVolume = 0.5f;
    float m_voiceVolume = 0.5f;
    bool m_fullscreen = true;
    bool m_widescreen = false;
    bool m_customCursor = true;
};

}  // namespace QOREngine
