#include "AudioManager/SFXTrack.h"

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

namespace {
bool usable() {
    AudioManager* manager = AudioManager::current();
    return manager && manager->isUsable();
}
}  // namespace

SFXTrack::SFXTrack(const std::string& path) { load(path); }

SFXTrack::~SFXTrack() {
    if (m_sample && usable() && !audio::sampleFree(m_sample))
        QOR_LOG_ERROR("Can't stop channel. Error '%i'.", audio::errorGetCode());
}

void SFXTrack::load(const std::string& path) {
    m_path = path;
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(path);
    // Without a file there is nothing to read: the sample stays 0, and play and stop do nothing.
    if (!stream) {
        QOR_LOG_ERROR("File not exists or can't be opened: '%s'", path.c_str());
        return;
    }
    // The bytes actually read, however many the stream announced; the sample keeps its own
    // decoded copy, so the file's bytes are not held past the load.
    const std::vector<uint8_t> data = stream->readRemaining();
    AudioManager* manager = AudioManager::current();
    m_sample = manager ? manager->loadSample(data.data(), uint32_t(data.size()), path) : 0;
}

void SFXTrack::play() {
    if (AudioManager* manager = AudioManager::current()) manager->playSample(m_sample);
}

void SFXTrack::stop() {
    if (m_sample && usable() && !audio::sampleStop(m_sample))
        QOR_LOG_ERROR("Can't stop channel. Error '%i'.", audio::errorGetCode());
}

bool SFXTrack::isPlaying() const { return usable() && audio::channelIsActive(m_sample) != audio::ActiveStopped; }

SFXTrack* CreateSFXTrack(const std::string& path) { return new SFXTrack(path); }

}  // namespace QOREngine
