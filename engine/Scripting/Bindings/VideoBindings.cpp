// The video family: the script class "VideoEntity" (a "SpriteEntity") and its factory.
#include <cmath>

#include "AudioManager/AudioTrack.h"
#include "ResourceManager/Texture.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "VideoDecoder/VideoEntity.h"

namespace QOREngine {

namespace {

// An empty path is not refused here: the entity logs the assertion and stays inert (no
// decoder), as for a file of an unknown format.
LuaCheckedPtr<VideoEntity> createVideoEntity(const std::string& path, bool alpha) {
    // The inner call is the engine's CreateVideoEntity, with a capital C; this lower-case wrapper
    // just passes path and alpha to it inside madeForScript.
    return madeForScript<VideoEntity>("CreateVideoEntity", [&] { return CreateVideoEntity(path, alpha); });
}

// The virtual operations, so that the video's own play and stop are reached.
void play(VideoEntity& video) { video.play(); }
void stop(VideoEntity& video) { video.stop(); }
void pause(VideoEntity& video) { video.pause(); }
// A script can produce NaN, for example with 0/0, and NaN makes every ordered comparison false, so
// a later range check could let it through. It is replaced by 0 here; other values, negative ones
// included, are passed on as they are.
void setFPS(VideoEntity& video, float fps) { video.setVideoFPS(std::isnan(fps) ? 0.0f : fps); }
float getFPS(const VideoEntity& video) { return video.getVideoFPS(); }
void setTime(VideoEntity& video, float seconds) { video.setTime(seconds); }
float getDuration(VideoEntity& video) { return video.getDuration(); }
float getTimePosition(VideoEntity& video) { return video.getTimePosition(); }
// The track is a pointer, so a script can pass nil, which arrives as null.
void setAudioTrack(VideoEntity& video, AudioTrack* track) {
    // Has to come before the assignment: its result is not used, so it can refuse a track just by
    // throwing, and the video then keeps the track it had.
    requireNotGoing(track, "setAudioTrack");
    video.setAudioTrack(track);
}
// Scripts get a checked pointer, not the raw one, so a track they keep is handled like the other
// engine objects.
LuaCheckedPtr<AudioTrack> getAudioTrack(const VideoEntity& video) {
    return LuaCheckedPtr<AudioTrack>(video.getAudioTrack());
}
void setSoftEdgesSize(VideoEntity& video, const Vector2f& edges) { video.setSoftEdgesSize(edges); }
// The three plane getters return objects of the script class "Texture". registerTextureBindings
// must have run before a script calls them, or luabind cannot convert the result.
LuaCheckedPtr<Texture> getYTexture(const VideoEntity& video) { return LuaCheckedPtr<Texture>(video.getYTexture()); }
LuaCheckedPtr<Texture> getUTexture(const VideoEntity& video) { return LuaCheckedPtr<Texture>(video.getUTexture()); }
LuaCheckedPtr<Texture> getVTexture(const VideoEntity& video) { return LuaCheckedPtr<Texture>(video.getVTexture()); }

}  // namespace

// SpriteEntity is the declared base and must be registered first, or the class cannot inherit its
// script methods.
void registerVideoBindings(lua_State* L) {
    using namespace luabind;
    // Entries with a free function go through the wrappers above, which add the NaN and track
    // checks or pass textures as checked pointers. Entries with a VideoEntity member call the
    // engine directly, so an argument check for one of them needs a wrapper first. onFrameChange
    // is a property, so scripts reach it without call brackets.
    module(L)[
        class_<VideoEntity, bases<SpriteEntity>, LuaCheckedPtr<VideoEntity>>("VideoEntity")
            .property("onFrameChange", &checkedMember<&VideoEntity::onFrameChange>)
            .def("play", &play)
            .def("stop", &stop)
            .def("pause", &pause)
            .def("setFPS", &setFPS)
            .def("getFPS", &getFPS)
            .def("setTime", &setTime)
            .def("getDuration", &getDuration)
            .def("getTimePosition", &getTimePosition)
            .def("setLooped", &VideoEntity::setLooped)
            .def("isLooped", &VideoEntity::isLooped)
            .def("setHideOnStop", &VideoEntity::setHideOnStop)
            .def("setAlpha", &VideoEntity::setAlpha)
            .def("isAlphaChannel", &VideoEntity::isAlphaChannel)
            .def("setSoundTrack", &VideoEntity::setSoundTrack)
            .def("setVoiceTrack", &VideoEntity::setVoiceTrack)
            .def("setAudioTrack", &setAudioTrack)
            .def("getAudioTrack", &getAudioTrack)
            .def("setSoftEdgesSize", &setSoftEdgesSize)
            .def("decodeLastFrame", &VideoEntity::decodeLastFrame)
            .def("dropFrame", &VideoEntity::dropFrame)
            .def("getPath", &VideoEntity::getPath)
            .def("getSoundPath", &VideoEntity::getSoundPath)
            .def("isPlaying", &VideoEntity::isVideoPlaying)
            .def("setWaitSoundFinish", &VideoEntity::setWaitSoundFinish)
            .def("getWaitSoundFinish", &VideoEntity::getWaitSoundFinish)
            .def("getYTexture", &getYTexture)
            .def("getUTexture", &getUTexture)
            .def("getVTexture", &getVTexture),
        def("CreateVideoEntity", &createVideoEntity)
    ];
    // Comes after the module list, when the class itself is already known to luabind.
    registerCheckedType<VideoEntity>();
}

}  // namespace QOREngine
