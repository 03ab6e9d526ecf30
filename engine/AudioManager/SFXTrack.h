#pragma once
// A short sound effect held whole in memory as one sample of the audio layer: clicks, focus
// sounds, key presses. Every play starts a new playback at the audio manager's sound volume of
// that moment, up to three at once (a fourth takes over the one that has played longest). No
// fade, no category list, no end notification.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Entity/Entity.h"

namespace QOREngine {

class SFXTrack : public Entity {
public:
    explicit SFXTrack(const std::string& path);
    ~SFXTrack() override;

    void load(const std::string& path);
    void play();
    void stop();
    bool isPlaying() const;

    uint32_t getSample() const { return m_sample; }
    const std::string& getPath() const { return m_path; }

private:
    uint32_t m_sample = 0;
    std::string m_path;
};

SFXTrack* CreateSFXTrack(const std::string& path);

}  // namespace QOREngine
