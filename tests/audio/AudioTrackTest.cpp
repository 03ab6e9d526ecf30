// The audio manager, the four track kinds and sound effects over the loopback device: category
// volumes, fades driven by the tree's update time, end notifications, the in-game pause,
// sample playbacks, a failed output, and real Ogg Vorbis files from the sound theme package.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioTrack.h"
#include "AudioManager/SFXTrack.h"
#include "Core/Entity/EntityManager.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"
#include "audio/AudioTestSupport.h"
#include "support/faults/Faults.h"

namespace QORAudioTest {
namespace {

using namespace QOREngine;
namespace fs = std::filesystem;

// Small files: 8 kHz mono.
std::vector<uint8_t> tone(double seconds, bool ogg = false) {
    ToneSpec spec{8000, 1, seconds, 440, 0.5, 16};
    return ogg ? makeOgg(spec) : makeWav(spec);
}

class AudioTrackTest : public AudioFixture {
protected:
    float channelVolume(AudioTrack* track) { return audio::channelGetVolume(track->getChannel()); }
};

struct CategoryCase {
    const char* name;
    AudioTrack* (*create)(const std::string&);
    void (AudioManager::*setCategory)(float);
    float fadeDuration;
};

TEST_F(AudioTrackTest, EachKindFadesInAndIsScaledByItsOwnCategoryVolume) {
    writeData("Sounds/long.ogg", tone(8.0, true));
    const CategoryCase cases[] = {
        {"music", [](const std::string& p) -> AudioTrack* { return CreateMusicTrack(p); }, &AudioManager::setMusicVolume, 2.f},
        {"ambient", [](const std::string& p) -> AudioTrack* { return CreateAmbientTrack(p); }, &AudioManager::setAmbientVolume, 2.f},
        {"voice", [](const std::string& p) -> AudioTrack* { return CreateVoiceTrack(p); }, &AudioManager::setVoiceVolume, 0.1f},
        {"sound", [](const std::string& p) -> AudioTrack* { return CreateSoundTrack(p); }, &AudioManager::setSoundVolume, 0.01f},
    };
    void (AudioManager::*const setters[])(float) = {&AudioManager::setMusicVolume, &AudioManager::setAmbientVolume,
                                                    &AudioManager::setVoiceVolume, &AudioManager::setSoundVolume};
    for (const CategoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto setter : setters) (m_audio.get()->*setter)(1.f);
        AudioTrack* track = c.create("Sounds/long.ogg");
        ASSERT_NE(track->getChannel(), 0u) << m_log->text();
        EXPECT_TRUE(track->isOfKind(QORKindAudioTrack));
        EXPECT_FLOAT_EQ(track->getFadeDuration(), c.fadeDuration);
        EXPECT_NEAR(track->getDuration(), 8.0, 1e-9);
        EXPECT_EQ(channelVolume(track), 0.f);  // loaded silent: the fade level starts at 0
        track->setVolume(0.8f);
        track->play();
        EXPECT_EQ(track->getFading(), AudioTrack::EAudioFadingUp);
        advance(c.fadeDuration / 4);
        EXPECT_NEAR(track->getFadeLevel(), 0.25f, 1e-4);
        EXPECT_NEAR(channelVolume(track), 0.2f, 1e-4);
        advance(c.fadeDuration, 1);
        EXPECT_EQ(track->getFading(), AudioTrack::EAudioFadingNone);
        EXPECT_FLOAT_EQ(channelVolume(track), 0.8f);
        // Its category scales it; the others do not.
        (m_audio.get()->*c.setCategory)(0.5f);
        EXPECT_FLOAT_EQ(channelVolume(track), 0.4f);
        for (auto setter : setters)
            if (setter != c.setCategory) (m_audio.get()->*setter)(0.1f);
        EXPECT_FLOAT_EQ(channelVolume(track), 0.4f);
        // Negative and NaN keep the volume and apply it again.
        audio::channelSetVolume(track->getChannel(), 1.f);
        (m_audio.get()->*c.setCategory)(-1.f);
        EXPECT_FLOAT_EQ(channelVolume(track), 0.4f);
        (m_audio.get()->*c.setCategory)(std::numeric_limits<float>::quiet_NaN());
        EXPECT_FLOAT_EQ(channelVolume(track), 0.4f);
        EXPECT_TRUE(track->isPlaying());
        track->destroy();
        INSTANCE(EntityManager)->update(0.f);
    }
    EXPECT_TRUE(m_audio->getMusicTracks().empty());
    EXPECT_TRUE(m_audio->getSoundTracks().empty());
}

TEST_F(AudioTrackTest, StopRightAfterPlayFadesOutFromFullLevelWithoutAnEndNotification) {
    writeData("music.wav", tone(6.0));
    MusicTrack* track = CreateMusicTrack("music.wav");
    int ends = 0;
    track->onEndTrack.add([&ends] { ++ends; });
    track->play();
    track->stop();
    EXPECT_FALSE(track->isPlaying());
    EXPECT_EQ(track->getFading(), AudioTrack::EAudioFadingDown);
    EXPECT_FLOAT_EQ(track->getFadeLevel(), 1.f);
    advance(0.5f, 2);
    EXPECT_NEAR(track->getFadeLevel(), 0.5f, 1e-4);
    EXPECT_EQ(audio::channelIsActive(track->getChannel()), audio::ActivePlaying);
    advance(0.5f, 2);
    EXPECT_EQ(track->getFadeLevel(), 0.f);
    EXPECT_EQ(audio::channelIsActive(track->getChannel()), audio::ActiveStopped);
    advance(0.5f, 2);
    EXPECT_EQ(ends, 0);
}

TEST_F(AudioTrackTest, MusicFadesOutBeforeItsEndAndReportsTheEndOnce) {
    writeData("short.ogg", tone(3.0, true));
    MusicTrack* track = CreateMusicTrack("short.ogg");
    int ends = 0;
    bool stoppedByTheFade = false;
    track->onEndTrack.add([&] {
        ++ends;
        // Notified in the update whose fade stopped the channel, before the data ran out.
        stoppedByTheFade = audio::channelIsActive(track->getChannel()) == audio::ActiveStopped &&
                           track->getTimePosition() < 2.5;
    });
    track->play();
    double fadeOutStart = -1;
    for (int step = 0; step < 60 && ends == 0; ++step) {
        advance(0.1f);
        if (fadeOutStart < 0 && track->getFading() == AudioTrack::EAudioFadingDown) fadeOutStart = track->getTimePosition();
    }
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(stoppedByTheFade);
    // The fade-out began once less than its 2 s were left.
    EXPECT_GT(fadeOutStart, 0.99);
    EXPECT_LT(fadeOutStart, 1.11);
    EXPECT_FALSE(track->isPlaying());
    advance(0.1f, 10);
    EXPECT_EQ(ends, 1);
}

TEST_F(AudioTrackTest, ARepeatedTrackLoopsWithoutEverEnding) {
    writeData("loop.wav", tone(0.5));
    MusicTrack* track = CreateMusicTrack("loop.wav");
    int ends = 0;
    track->onEndTrack.add([&ends] { ++ends; });
    track->setRepeated(true);
    EXPECT_TRUE(track->isRepeated());
    track->play();
    for (int step = 0; step < 30; ++step) {
        advance(0.1f);
        EXPECT_NE(track->getFading(), AudioTrack::EAudioFadingDown);
    }
    EXPECT_TRUE(track->isPlaying());
    EXPECT_EQ(ends, 0);
    EXPECT_LT(track->getTimePosition(), 0.5);
}

// A repeated track whose file is an AES entry of the data package, as 7-Zip makes one (no checksum
// of its data: its authentication code vouches for it), reaches the entry's end at every round.
// The code is compared the first time only, while the package file stays as the game opened it:
// one more pass over the encrypted data (libzip's zip_source_zip, counted) for the whole play,
// whatever the rounds, the track's kind, the file's format or the entry's compression.
TEST_F(AudioTrackTest, ARepeatedTrackFromAnAesPackageIsAuthenticatedOnce) {
    ASSERT_EQ(std::system("command -v 7z > /dev/null"), 0) << "7z is missing: bash tools/install-deps.sh";
    const struct {
        const char* name;
        AudioTrack* (*create)(const std::string&);
    } kinds[] = {{"music", [](const std::string& p) -> AudioTrack* { return CreateMusicTrack(p); }},
                 {"sound", [](const std::string& p) -> AudioTrack* { return CreateSoundTrack(p); }}};
    const ToneSpec spec{8000, 1, 0.4, 440, 0.5, 16};
    const std::pair<std::string, std::vector<uint8_t>> files[] = {{"Data/Audio/loop.ogg", makeOgg(spec)},
                                                                  {"Data/Audio/loop.wav", makeWav(spec)}};
    int made = 0;
    for (const auto& file : files) {
        for (const char* level : {"-mx0", "-mx5"}) {
            for (const auto& kind : kinds) {
                SCOPED_TRACE(std::string(kind.name) + " " + file.first + " " + level);
                const fs::path zip = m_folder.path() / ("sounds-" + std::to_string(++made) + ".dat");
                ASSERT_TRUE(QORTest::make7zPackage(zip, {{file.first, asString(file.second)}},
                                                   std::string("-mem=AES256 '-pright horse' ") + level));
                ASSERT_TRUE(INSTANCE(ResourceManager)->setPackageFilePath(zip.string(), "right horse"));
                LogCapture log;
                ASSERT_EQ(qor_faults_plan("zip_source_zip:nth=0"), 1);
                AudioTrack* track = kind.create(file.first);
                int ends = 0;
                track->onEndTrack.add([&ends] { ++ends; });
                track->setRepeated(true);
                track->play();
                advance(0.1f, 30);  // seven rounds and more
                EXPECT_TRUE(track->isPlaying());
                EXPECT_EQ(ends, 0);
                EXPECT_GT(peak(render(0.1)), 0.1) << log.text();
                EXPECT_EQ(qor_faults_seen(0), 1) << "passes over the entry for its authentication code\n"
                                                 << log.text();
                ASSERT_EQ(qor_faults_plan(""), 1);
                EXPECT_EQ(log.text().find("Error"), std::string::npos) << log.text();
                track->destroy();
                advance(0.f);
            }
        }
    }
}

TEST_F(AudioTrackTest, PlayPauseAndTheFadeDurationFloor) {
    writeData("voice.wav", tone(2.0));
    VoiceTrack* voice = CreateVoiceTrack("voice.wav");
    SoundTrack* sound = CreateSoundTrack("voice.wav");
    EXPECT_FLOAT_EQ(sound->getFadeDuration(), 0.01f);
    voice->setFadeDuration(0.05f);
    EXPECT_FLOAT_EQ(voice->getFadeDuration(), 0.1f);
    voice->setFadeDuration(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(voice->getFadeDuration(), 0.1f);
    voice->play();
    advance(0.25f, 2);
    // Playing again while playing changes nothing (no restart, no new fade).
    voice->play();
    EXPECT_EQ(voice->getFading(), AudioTrack::EAudioFadingNone);
    EXPECT_NEAR(voice->getTimePosition(), 0.5, 1e-3);
    voice->pause();
    EXPECT_TRUE(voice->isPlaying());  // a paused track counts as playing
    advance(0.25f, 2);
    EXPECT_NEAR(voice->getTimePosition(), 0.5, 1e-3);
    voice->play();
    advance(0.25f);
    EXPECT_NEAR(voice->getTimePosition(), 0.75, 1e-3);
    voice->setTimePosition(1.5);
    EXPECT_NEAR(voice->getTimePosition(), 1.5, 1e-3);
    // setFading with None leaves a running fade running.
    voice->restart();
    voice->setFading(AudioTrack::EAudioFadingNone);
    EXPECT_EQ(voice->getFading(), AudioTrack::EAudioFadingUp);
    EXPECT_NEAR(voice->getTimePosition(), 0.0, 1e-3);
}

TEST_F(AudioTrackTest, InGamePauseHoldsSoundAndVoiceWhileMusicAndAmbienceGoOn) {
    writeData("a.wav", tone(5.0));
    MusicTrack* music = CreateMusicTrack("a.wav");
    AmbientTrack* ambient = CreateAmbientTrack("a.wav");
    VoiceTrack* voice = CreateVoiceTrack("a.wav");
    SoundTrack* sound = CreateSoundTrack("a.wav");
    SoundTrack* idle = CreateSoundTrack("a.wav");
    for (AudioTrack* track : std::vector<AudioTrack*>{music, ambient, voice, sound}) track->play();
    advance(0.2f);
    voice->pause();  // paused by a script: still marked, and resumed with the others
    m_audio->inGamePause();
    EXPECT_TRUE(sound->isPaused() && sound->isPausedInGame());
    EXPECT_TRUE(voice->isPaused() && voice->isPausedInGame());
    EXPECT_FALSE(idle->isPausedInGame());
    EXPECT_FALSE(music->isPaused() || ambient->isPaused());
    advance(0.3f);
    EXPECT_NEAR(sound->getTimePosition(), 0.2, 1e-3);
    EXPECT_NEAR(music->getTimePosition(), 0.5, 1e-3);
    m_audio->inGameResume();
    EXPECT_FALSE(sound->isPaused() || sound->isPausedInGame());
    EXPECT_FALSE(voice->isPaused() || voice->isPausedInGame());
    EXPECT_FALSE(idle->isPlayingFlag());
    advance(0.3f);
    EXPECT_NEAR(sound->getTimePosition(), 0.5, 1e-3);
}

TEST_F(AudioTrackTest, AFocusPauseFreezesTracksSoNoneReportsItsEnd) {
    writeData("short.wav", tone(0.3));
    VoiceTrack* voice = CreateVoiceTrack("short.wav");
    int ends = 0;
    voice->onEndTrack.add([&ends] { ++ends; });
    voice->play();
    advance(0.1f);
    m_audio->pause();
    EXPECT_TRUE(m_audio->isPaused());
    advance(0.1f, 10);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(voice->isPlaying());
    EXPECT_TRUE(m_audio->start());
    advance(0.1f, 4);
    EXPECT_EQ(ends, 1);
}

TEST_F(AudioTrackTest, SoundEffectsKeepThreePlaybacksAtTheSoundVolumeOfTheirStart) {
    writeData("click.wav", tone(1.0));
    SFXTrack* click = CreateSFXTrack("click.wav");
    ASSERT_NE(click->getSample(), 0u);
    EXPECT_FALSE(click->isPlaying());
    m_audio->setSoundVolume(0.5f);
    for (int i = 0; i < 4; ++i) {
        click->play();
        render(0.01);
    }
    EXPECT_TRUE(click->isPlaying());
    EXPECT_EQ(audio::testing::activePlaybacks(click->getSample()), 3);
    m_audio->setSoundVolume(0.25f);
    EXPECT_EQ(audio::testing::playbackVolumes(click->getSample()), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    click->play();  // takes over the oldest, at the new volume
    std::vector<float> volumes = audio::testing::playbackVolumes(click->getSample());
    std::sort(volumes.begin(), volumes.end());
    EXPECT_EQ(volumes, (std::vector<float>{0.25f, 0.5f, 0.5f}));
    click->stop();
    EXPECT_FALSE(click->isPlaying());
    click->stop();  // stopping again is silent
    EXPECT_FALSE(m_log->contains("Error '")) << m_log->text();
}

// A sound whose file is missing or is no sound is named by one row where its load fails; playing,
// pausing or stopping it afterwards plays nothing and writes nothing more.
TEST_F(AudioTrackTest, MissingOrBrokenFilesOnlyLog) {
    SFXTrack* missing = CreateSFXTrack("nothing.wav");
    EXPECT_EQ(missing->getSample(), 0u);
    {
        LogCapture log;
        missing->play();
        missing->stop();
        EXPECT_EQ(log.text(), "");
    }
    writeData("broken.wav", std::vector<uint8_t>(64, 'x'));
    {
        LogCapture log;
        SFXTrack* broken = CreateSFXTrack("broken.wav");
        EXPECT_EQ(broken->getSample(), 0u);
        EXPECT_TRUE(log.contains("Can't load sound 'broken.wav'. Error '41'.")) << log.text();
        MusicTrack* music = CreateMusicTrack("broken.wav");
        EXPECT_EQ(music->getChannel(), 0u);
        EXPECT_TRUE(log.contains("Can't load SreamTrack 'broken.wav'. Error '41'."));
        MusicTrack* absent = CreateMusicTrack("absent.ogg");
        EXPECT_EQ(absent->getChannel(), 0u);
        EXPECT_EQ(absent->m_dataStream.get(), nullptr);
        EXPECT_TRUE(log.contains("Can't load SreamTrack 'absent.ogg'."));
        int ends = 0;
        absent->onEndTrack.add([&ends] { ++ends; });
        absent->play();
        absent->pause();
        absent->restart();
        advance(0.1f, 3);
        EXPECT_EQ(ends, 0);
        EXPECT_FALSE(log.contains("channel.")) << log.text();
    }
}

// A file that is not there is named once, where loading fails, whatever kind of track wants it;
// playing the track afterwards does not name it again.
TEST_F(AudioTrackTest, AMissingFileIsNamedOnceByEveryKind) {
    const struct {
        const char* path;
        Entity* (*create)(const std::string&);
        void (*play)(Entity*);
    } kinds[] = {
        {"Sounds/missing-music.ogg", [](const std::string& p) -> Entity* { return CreateMusicTrack(p); },
         [](Entity* e) { static_cast<AudioTrack*>(e)->play(); }},
        {"Sounds/missing-ambience.ogg", [](const std::string& p) -> Entity* { return CreateAmbientTrack(p); },
         [](Entity* e) { static_cast<AudioTrack*>(e)->play(); }},
        {"Sounds/missing-voice.ogg", [](const std::string& p) -> Entity* { return CreateVoiceTrack(p); },
         [](Entity* e) { static_cast<AudioTrack*>(e)->play(); }},
        {"Sounds/missing-sound.ogg", [](const std::string& p) -> Entity* { return CreateSoundTrack(p); },
         [](Entity* e) { static_cast<AudioTrack*>(e)->play(); }},
        {"Sounds/missing-effect.ogg", [](const std::string& p) -> Entity* { return CreateSFXTrack(p); },
         [](Entity* e) { static_cast<SFXTrack*>(e)->play(); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.path);
        LogCapture log;
        Entity* track = kind.create(kind.path);
        kind.play(track);
        advance(0.1f, 2);
        EXPECT_EQ(log.count(std::string("'") + kind.path + "'"), 1u) << log.text();
        track->destroy();
        advance(0.f);
    }
}

// Each kind of track and a sound effect, from WAV and Ogg Vorbis files whose reads end early (the
// file cut short or rewritten while the game reads it) from the nth read on, or fail once: an
// error row names the file, and the track is silent (a repeated one too) once what could be read
// has played; nothing waits or spins on the file. The same file's track plays whole when no read
// fails.
TEST_F(AudioTrackTest, FilesWhoseReadsEndEarlyGiveAnErrorRowAndSilenceForEveryKind) {
    const struct {
        const char* name;
        Entity* (*create)(const std::string&);
    } kinds[] = {
        {"music", [](const std::string& p) -> Entity* { return CreateMusicTrack(p); }},
        {"ambience", [](const std::string& p) -> Entity* { return CreateAmbientTrack(p); }},
        {"voice", [](const std::string& p) -> Entity* { return CreateVoiceTrack(p); }},
        {"sound", [](const std::string& p) -> Entity* { return CreateSoundTrack(p); }},
        {"effect", [](const std::string& p) -> Entity* { return CreateSFXTrack(p); }},
    };
    // At 44.1 kHz the read-ahead queue holds about half a second.
    const ToneSpec spec{44100, 1, 1.0, 440, 0.5, 16};
    writeData("Sounds/tone.wav", makeWav(spec));
    writeData("Sounds/tone.ogg", makeOgg(spec));
    std::vector<std::string> plans;
    for (int nth = 1; nth <= 6; ++nth) plans.push_back("nth=" + std::to_string(nth) + ":count=0:ret=0");
    plans.push_back("nth=2:count=1:ret=0");
    plans.push_back("nth=3:count=1:errno=EIO");
    for (const char* file : {"tone.wav", "tone.ogg"}) {
        for (const auto& kind : kinds) {
            for (const std::string& plan : plans) {
                SCOPED_TRACE(std::string(kind.name) + " " + file + " " + plan);
                LogCapture log;
                ASSERT_EQ(qor_faults_plan(("read:path=" + std::string(file) + ":" + plan).c_str()), 1);
                Entity* entity = kind.create(std::string("Sounds/") + file);
                const bool effect = std::string(kind.name) == "effect";
                if (effect) {
                    static_cast<SFXTrack*>(entity)->play();
                } else {
                    auto* track = static_cast<AudioTrack*>(entity);
                    track->setRepeated(true);
                    track->play();
                }
                advance(0.1f, 25);  // the file is a second long: a repeated track plays it more than twice
                const bool failed = qor_faults_injected() > 0;
                ASSERT_EQ(qor_faults_plan(""), 1);
                const std::string rows = log.text();
                if (failed) {
                    advance(0.1f, 10);  // what was queued before the failure plays out
                    EXPECT_TRUE(rows.find(std::string(file) + "' ends at byte") != std::string::npos ||
                                rows.find("Error reading file '" + m_folder.str() + "/Sounds/" + file + "'") !=
                                    std::string::npos)
                        << rows;
                    EXPECT_LT(peak(render(0.2)), 0.001);  // dither only
                    if (!effect) EXPECT_FALSE(static_cast<AudioTrack*>(entity)->isPlaying());
                } else {
                    if (effect) static_cast<SFXTrack*>(entity)->play();  // a new playback: the first has ended
                    EXPECT_GT(peak(render(0.2)), 0.1) << rows;
                }
                entity->destroy();
                advance(0.f);
            }
        }
    }
}

TEST_F(AudioTrackTest, TheSoundThemesOggFilesPlayToTheirEnd) {
    const fs::path folder = "/usr/share/sounds/freedesktop/stereo";
    ASSERT_TRUE(fs::is_directory(folder)) << "install sound-theme-freedesktop (tools/install-deps.sh)";
    INSTANCE(ResourceManager)->setRootDirectoryPath(folder.string() + "/");
    for (const char* name : {"bell.oga", "message.oga", "complete.oga", "dialog-warning.oga"}) {
        SCOPED_TRACE(name);
        SFXTrack* effect = CreateSFXTrack(name);
        EXPECT_NE(effect->getSample(), 0u);
        SoundTrack* track = CreateSoundTrack(name);
        ASSERT_NE(track->getChannel(), 0u) << m_log->text();
        const double duration = track->getDuration();
        EXPECT_GT(duration, 0.1);
        EXPECT_LT(duration, 10.0);
        int ends = 0;
        track->onEndTrack.add([&ends] { ++ends; });
        track->play();
        effect->play();
        double heard = 0;
        int steps = 0;
        for (; steps < int(duration / 0.1) + 5 && ends == 0; ++steps) {
            std::vector<int16_t> mix = render(0.1);
            heard = std::max(heard, peak(mix));
            INSTANCE(EntityManager)->update(0.1f);
        }
        EXPECT_EQ(ends, 1);
        EXPECT_GT(heard, 0.01);
        EXPECT_NEAR(steps * 0.1, duration, 0.21);
    }
    EXPECT_FALSE(m_log->contains("Error '")) << m_log->text();
}

// A failed output: no device (forced through the layer's test hook).
TEST(AudioManagerWithoutDevice, EveryOperationDoesNothing) {
    LogCapture log;
    QORTest::TempFolder folder("qor-audio");
    QORTest::writeFile(folder.path() / "a.wav", asString(tone(0.5)));
    INSTANCE(ResourceManager)->setRootDirectoryPath(folder.str() + "/");
    INSTANCE(EntityManager);
    audio::testing::forceInitFailure(audio::ErrorDevice);
    {
        AudioManager manager;
        manager.init();
        EXPECT_FALSE(manager.isUsable());
        EXPECT_EQ(manager.getErrorCode(), audio::ErrorDevice);
        EXPECT_TRUE(log.contains("Can't initialize audio device. Error '23'."));
        EXPECT_FALSE(log.contains("AudioManager init"));
        std::vector<uint8_t> bytes = tone(0.5);
        EXPECT_EQ(manager.loadSample(bytes.data(), uint32_t(bytes.size())), 0u);
        MusicTrack* music = CreateMusicTrack("a.wav");
        EXPECT_EQ(music->getChannel(), 0u);
        EXPECT_EQ(manager.createStreamTrack(music, "a.wav"), 0u);
        int ends = 0;
        music->onEndTrack.add([&ends] { ++ends; });
        music->play();
        EXPECT_FALSE(music->isPlaying());
        EXPECT_EQ(music->getDuration(), -1.0);
        EXPECT_EQ(music->getTimePosition(), 0.0);
        SFXTrack* effect = CreateSFXTrack("a.wav");
        effect->play();
        EXPECT_FALSE(effect->isPlaying());
        manager.setMusicVolume(0.3f);
        EXPECT_FLOAT_EQ(manager.getMusicVolume(), 0.3f);
        manager.pause();
        EXPECT_FALSE(manager.start());
        manager.inGamePause();
        INSTANCE(EntityManager)->update(0.1f);
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(log.count("Error '"), 1u) << log.text();
        Singleton<EntityManager>::destroyInstance();
    }
    Singleton<ResourceManager>::destroyInstance();
}

}  // namespace
}  // namespace QORAudioTest

namespace QORAudioTest {
namespace {

// The demo's sound script: music fading in on a loop, a click that loads, a voice line whose
// end the script hears.
TEST_F(AudioTrackTest, TheDemoSoundsPlayAndTheVoiceLinesEndIsHeard) {
    INSTANCE(ResourceManager)->setRootDirectoryPath(std::string(QOR_GAME_DATA_DIR) + "/");
    ScriptManager* host = INSTANCE(ScriptManager);
    ASSERT_TRUE(host->doFile("Data/Scripts/Demo/DemoAudio.lua"));
    ASSERT_TRUE(host->doString("buildDemoAudio(Vector2f(0, 0), 1366, 768)"));
    advance(0.1f, 10);
    ASSERT_TRUE(host->doString("fading = demoMusic:isPlaying() and demoMusic:getTimePosition() > 0.9 "
                               "and demoMusic:getDuration() > 3.9 and demoVoiceEnded == 0"));
    EXPECT_TRUE(host->getGlobalBool("fading"));
    advance(0.1f, 10);
    ASSERT_TRUE(host->doString("demoClick:play() clicked = demoClick:isPlaying()"));
    EXPECT_TRUE(host->getGlobalBool("clicked"));
    EXPECT_EQ(host->getGlobalNumber("demoVoiceEnded"), 1.0);
    advance(0.5f, 8);  // the music loops on
    ASSERT_TRUE(host->doString("looping = demoMusic:isPlaying()"));
    EXPECT_TRUE(host->getGlobalBool("looping"));
    EXPECT_FALSE(m_log->contains("Error '")) << m_log->text();
    Singleton<EntityManager>::destroyInstance();
    Singleton<ScriptManager>::destroyInstance();
}

}  // namespace
}  // namespace QORAudioTest
