#pragma once
// Skeletal animation data: an animation is a list of tracks (one per bone, matched by name), a
// track a list of key frames, a frame one matrix and a notification fired when a skeleton
// passes it. Tracks are shared: animations, bones and 3D entities all keep them alive.
#include <memory>
#include <string>
#include <vector>

#include "Core/Math/Matrix44.h"
#include "Core/Notification/Notification.h"

namespace QOREngine {

class AnimationFrame {
public:
    virtual ~AnimationFrame() = default;

    Notification<void(int)> m_frameNotification;
    Matrix44 m_matrix;
};

class AnimationTrack {
public:
    virtual ~AnimationTrack() = default;

    // Steps the track's own index first, so a fresh track answers frames 1, 2, ..., 0, 1;
    // null (index left at 0) when the track has no frames.
    AnimationFrame* nextFrame();
    AnimationFrame* addFrame(const Matrix44& matrix);
    int getFramesCount() const { return static_cast<int>(m_frames.size()); }
    // Null outside the list.
    AnimationFrame* getFrame(int index) const;
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    std::string m_name;
    int m_frameIndex = 0;
    std::vector<std::unique_ptr<AnimationFrame>> m_frames;
};

class Animation {
public:
    virtual ~Animation() = default;

    // Appends the track (null is ignored); a track may belong to several animations.
    void addTrack(std::shared_ptr<AnimationTrack> track);
    int getTrackCount() const { return static_cast<int>(m_tracks.size()); }
    // Null outside the list.
    std::shared_ptr<AnimationTrack> getTrack(int index) const;

    std::vector<std::shared_ptr<AnimationTrack>> m_tracks;
};

}  // namespace QOREngine
