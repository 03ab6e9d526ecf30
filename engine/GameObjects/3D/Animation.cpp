/*
 * Key-frame storage and replay: nextFrame walks a track as a ring, and the cursor it moves belongs
 * to the track, so entities that share a track step it together.
 */
#include "GameObjects/3D/Animation.h"

namespace QOREngine {

AnimationFrame* AnimationTrack::nextFrame() {
    if (m_frames.empty()) {
        m_frameIndex = 0;
        return nullptr;
    }
    ++m_frameIndex;
    // With three frames the index runs 1, 2, then 3 is past the end and becomes 0.
    if (m_frameIndex < 0 || m_frameIndex >= getFramesCount()) m_frameIndex = 0;
    return m_frames[static_cast<size_t>(m_frameIndex)].get();
}

AnimationFrame* AnimationTrack::addFrame(const Matrix44& matrix) {
    // Each frame has its own allocation, so pointers handed out earlier survive growth of the
    // list.
    m_frames.push_back(std::make_unique<AnimationFrame>());
    m_frames.back()->m_matrix = matrix;
    return m_frames.back().get();
}

AnimationFrame* AnimationTrack::getFrame(int index) const {
    if (index < 0 || index >= getFramesCount()) return nullptr;
    return m_frames[static_cast<size_t>(index)].get();
}

void Animation::addTrack(std::shared_ptr<AnimationTrack> track) {
    if (track) m_tracks.push_back(std::move(track));
}

std::shared_ptr<AnimationTrack> Animation::getTrack(int index) const {
    if (index < 0 || index >= getTrackCount()) return nullptr;
    return m_tracks[static_cast<size_t>(index)];
}

}  // namespace QOREngine
