/*
 * Gives composition elements their videos through one provider object, which passes their play,
 * stop and state requests on to video entities. The provider keeps no state, so one static object
 * serves all elements.
 */
#include "VideoDecoder/CompositionVideos.h"

#include "GameObjects/Composition/CompositionElement.h"
#include "VideoDecoder/VideoEntity.h"

namespace QOREngine {

namespace {

class VideoEntityProvider : public CompositionVideoProvider {
public:
    RenderedObject* createVideo(const std::string& path) override {
        VideoEntity* video = CreateVideoEntity(path, false);
        video->setLooped(true);
        video->play();
        return video;
    }
    bool isPlaying(RenderedObject* video) override {
        VideoEntity* v = asVideo(video);
        return v && v->isVideoPlaying();
    }
    void play(RenderedObject* video) override {
        if (VideoEntity* v = asVideo(video)) v->play();
    }
    void stop(RenderedObject* video) override {
        if (VideoEntity* v = asVideo(video)) v->stop();
    }

private:
    static VideoEntity* asVideo(RenderedObject* object) {
        // static_cast checks nothing itself, so the kind is tested first; for null or another kind
        // isPlaying answers false, and play and stop do nothing.
        return object && object->isOfKind(QORKindVideo) ? static_cast<VideoEntity*>(object) : nullptr;
    }
};

VideoEntityProvider s_provider;

}  // namespace

void InstallCompositionVideos() { CompositionElement::setVideoProvider(&s_provider); }

void RemoveCompositionVideos() {
    // A provider installed by other code in the meantime stays in place.
    if (CompositionElement::getVideoProvider() == &s_provider) CompositionElement::setVideoProvider(nullptr);
}

}  // namespace QOREngine
