// The audio family: the script classes "AudioManager", "AudioTrack" with its four kinds
// ("MusicTrack", "AmbientTrack", "VoiceTrack", "SoundTrack") and "SFXTrack", and their factories.
#include "AudioManager/AudioManager.h"
#include "AudioManager/AudioTrack.h"
#include "AudioManager/SFXTrack.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/EnumArgument.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// All five factories work alike: madeForScript first asks refusesNewObjects, which gets the quoted
// name for its warning, and while the application shuts down the script receives nil without the
// lambda ever running. Otherwise the lambda makes the track from the path and the result is
// wrapped in a checked pointer. The lambda may capture path by reference because it is run before
// madeForScript returns.
LuaCheckedPtr<MusicTrack> createMusicTrack(const std::string& path) {
    return madeForScript<MusicTrack>("CreateMusicTrack", [&] { return CreateMusicTrack(path); });
}
LuaCheckedPtr<AmbientTrack> createAmbientTrack(const std::string& path) {
    return madeForScript<AmbientTrack>("CreateAmbientTrack", [&] { return CreateAmbientTrack(path); });
}
LuaCheckedPtr<VoiceTrack> createVoiceTrack(const std::string& path) {
    return madeForScript<VoiceTrack>("CreateVoiceTrack", [&] { return CreateVoiceTrack(path); });
}
LuaCheckedPtr<SoundTrack> createSoundTrack(const std::string& path) {
    return madeForScript<SoundTrack>("CreateSoundTrack", [&] { return CreateSoundTrack(path); });
}
LuaCheckedPtr<SFXTrack> createSFXTrack(const std::string& path) {
    return madeForScript<SFXTrack>("CreateSFXTrack", [&] { return CreateSFXTrack(path); });
}

// The virtual operations, so that a kind's own override is reached.
void play(AudioTrack& track) { track.play(); }
void stop(AudioTrack& track) { track.stop(); }
void pause(AudioTrack& track) { track.pause(); }
void restart(AudioTrack& track) { track.restart(); }
// One wrapper serves AudioTrack, AmbientTrack, VoiceTrack and SoundTrack in the registration
// below, since each kind converts to AudioTrack& through its registered base.
void setVolume(AudioTrack& track, float volume) { track.setVolume(volume); }
float getVolume(const AudioTrack& track) { return track.getVolume(); }
void setFadeDuration(AudioTrack& track, float seconds) { track.setFadeDuration(seconds); }
// A script passes the fading as a plain number, so it goes through enumArgument before it becomes
// an enumerator. When that gives no value the track is not touched and keeps the fading it had.
void setFading(AudioTrack& track, int fading) {
    if (auto value =
            enumArgument("AudioTrack:setFading", fading, AudioTrack::EAudioFadingNone, AudioTrack::EAudioFadingDown))
        track.setFading(*value);
}
void setRepeated(AudioTrack& track, bool repeated) { track.setRepeated(repeated); }

// SFXTrack is registered under Entity, not AudioTrack, so the wrappers above cannot take it and it
// needs its own pair.
void playSFX(SFXTrack& track) { track.play(); }
void stopSFX(SFXTrack& track) { track.stop(); }

void audioPause(AudioManager& manager) { manager.pause(); }
void audioStart(AudioManager& manager) { manager.start(); }

}  // namespace

// luabind needs a base class registered before the classes that name it in bases<>. Entity is not
// registered here, so its own family has to run before this function.
void registerAudioBindings(lua_State* L) {
    using namespace luabind;
    // A module without a name puts the classes and factories among the script's globals.
    // AudioTrack stands before its four kinds because they derive from it; keep that order.
    // onEndTrack and onFinish read the same member, so a handler connected through either name is
    // on one notification, and neither has a setter, so a script can connect to it but not replace
    // it.
    module(L)[
        class_<AudioManager, LuaCheckedPtr<AudioManager>>("AudioManager")
            .def("setMusicVolume", &AudioManager::setMusicVolume)
            .def("setAmbientVolume", &AudioManager::setAmbientVolume)
            .def("setSoundVolume", &AudioManager::setSoundVolume)
            .def("setVoiceVolume", &AudioManager::setVoiceVolume)
            .def("inGamePause", &AudioManager::inGamePause)
            .def("inGameResume", &AudioManager::inGameResume)
            .def("pause", &audioPause)
            .def("start", &audioStart),
        class_<AudioTrack, bases<Entity>, LuaCheckedPtr<AudioTrack>>("AudioTrack")
            .enum_("EAudioFading")[
                value("EAudioFadingUp", AudioTrack::EAudioFadingUp),
                value("EAudioFadingNone", AudioTrack::EAudioFadingNone),
                value("EAudioFadingDown", AudioTrack::EAudioFadingDown)
            ]
            .property("onEndTrack", &checkedMember<&AudioTrack::onEndTrack>)
            .property("onFinish", &checkedMember<&AudioTrack::onEndTrack>)
            .def("play", &play)
            .def("stop", &stop)
            .def("pause", &pause)
            .def("restart", &restart)
            .def("setVolume", &setVolume)
            .def("getVolume", &getVolume)
            .def("setFadeDuration", &setFadeDuration)
            .def("setFading", &setFading)
            .def("setRepeated", &setRepeated)
            .def("isPlaying", &AudioTrack::isPlaying)
            .def("isRepeated", &AudioTrack::isRepeated)
            .def("getDuration", &AudioTrack::getDuration)
            .def("getTimePosition", &AudioTrack::getTimePosition)
            .def("setTimePosition", &AudioTrack::setTimePosition)
            .def("setFadingOnEnd", &AudioTrack::setFadingOnEnd),
        class_<MusicTrack, bases<AudioTrack>, LuaCheckedPtr<MusicTrack>>("MusicTrack"),
        class_<AmbientTrack, bases<AudioTrack>, LuaCheckedPtr<AmbientTrack>>("AmbientTrack")
            .def("setVolume", &setVolume),
        class_<VoiceTrack, bases<AudioTrack>, LuaCheckedPtr<VoiceTrack>>("VoiceTrack")
            .def("setVolume", &setVolume),
        class_<SoundTrack, bases<AudioTrack>, LuaCheckedPtr<SoundTrack>>("SoundTrack")
            .def("setVolume", &setVolume),
        class_<SFXTrack, bases<Entity>, LuaCheckedPtr<SFXTrack>>("SFXTrack")
            .def("play", &playSFX)
            .def("stop", &stopSFX)
            .def("isPlaying", &SFXTrack::isPlaying),
        def("CreateMusicTrack", &createMusicTrack),
        def("CreateAmbientTrack", &createAmbientTrack),
        def("CreateVoiceTrack", &createVoiceTrack),
        def("CreateSoundTrack", &createSoundTrack),
        def("CreateSFXTrack", &createSFXTrack)
    ];
    // Lets notification handlers receive AudioTrack* arguments. ScriptObjectType holds separate
    // push and pull functions for each T, so this call does not fill those of MusicTrack or the
    // other kinds; a notification that passes one of them by its own type needs a call of its own.
    registerCheckedType<AudioTrack>();
    registerCheckedType<SFXTrack>();
}

}  // namespace QOREngine
