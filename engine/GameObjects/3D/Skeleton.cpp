/*
 * Plays key-frame animation on a tree of bones and works out the matrices that skinning reads.
 * Bones need their ids before build() links them and fills the id table; setAnimation() then hands
 * out tracks by bone name. When a step is due, Skeleton::update() moves the root first and then
 * its descendants, because a bone multiplies its frame by its parent's fresh matrix. The root's
 * track alone decides when playback ends.
 */
#include "GameObjects/3D/Skeleton.h"

#include <algorithm>

#include "Core/Assert.h"
#include "Core/Log/Log.h"

namespace QOREngine {

namespace {

const Matrix44 kIdentity;

// The bone's descendants in depth-first order (each after its parent), without recursion: a
// long chain of bones from a file must not exhaust the stack.
template <class Visit>
void visitDescendants(Bone* bone, Visit visit) {
    // Children go in reversed so that the first one sits at the back and is taken first. With
    // children A and B, and C under A, the visits run A, C, B.
    std::vector<Bone*> pending(bone->m_children.rbegin(), bone->m_children.rend());
    while (!pending.empty()) {
        Bone* current = pending.back();
        pending.pop_back();
        visit(current);
        pending.insert(pending.end(), current->m_children.rbegin(), current->m_children.rend());
    }
}

}  // namespace

Bone::Bone(Skeleton* skeleton) : m_skeleton(skeleton) { QOR_ASSERT(m_skeleton); }

void Bone::setTrack(std::shared_ptr<AnimationTrack> track) {
    m_track = std::move(track);
    if (!m_track) return;
    if (AnimationFrame* first = m_track->getFrame(0)) {
        m_matrix = first->m_matrix;
        m_skinningMatrix = m_bindMatrix * m_matrix;
    }
}

// Returns the frame at m_frameIndex and moves the index on, so the index names the frame to come.
// With three frames, mode 0 gives 0, 1, 2, then null once while the index returns to 0, ready to
// start over; mode 4 goes from 2 straight to 0. Mode 1 counts down, and below 0 gives null and
// jumps to the last frame.
AnimationFrame* Bone::nextFrame() {
    if (!m_track) return nullptr;
    const int count = m_track->getFramesCount();
    const int mode = m_skeleton ? m_skeleton->getMode() : 0;
    if (mode == 4) {
        if (m_frameIndex >= count || m_frameIndex < 0) m_frameIndex = 0;
    } else if (mode == 0) {
        if (m_frameIndex >= count) {
            m_frameIndex = 0;
            return nullptr;
        }
    } else if (mode == 1) {
        if (m_frameIndex < 0) {
            m_frameIndex = count - 1;
            return nullptr;
        }
    }
    AnimationFrame* frame = m_track->getFrame(m_frameIndex);
    if (mode == 1)
        --m_frameIndex;
    else if (m_frameIndex < count)  // other modes run past the end: the index stays one past it
        ++m_frameIndex;
    return frame;
}

bool Bone::update(const Matrix44* parentMatrix) {
    // A bone without a track always succeeds, so a trackless root never ends playback.
    if (!m_track) {
        if (m_ownTransform) {
            Matrix44 matrix;
            if (m_scale != 1.f) matrix.scale3D(m_scale);
            if (m_rotation != 0.f) matrix.rotateDeg3D(m_rotation);
            if (m_position != 0.f) matrix.translate3D(m_position);
            if (parentMatrix) matrix *= *parentMatrix;
            m_matrix = matrix;
        }
        m_skinningMatrix = m_bindMatrix * m_matrix;
        return true;
    }
    AnimationFrame* frame = nextFrame();
    if (!frame) return false;
    m_matrix = parentMatrix ? frame->m_matrix * *parentMatrix : frame->m_matrix;
    m_skinningMatrix = m_bindMatrix * m_matrix;
    return true;
}

void Bone::updateChildren() {
    // The result is dropped: a descendant whose track has run out keeps its matrices for this step
    // while the others go on.
    visitDescendants(this, [](Bone* bone) { bone->update(&bone->m_parent->m_matrix); });
}

void Bone::notifyFrame() {
    if (!m_track) return;
    if (AnimationFrame* frame = m_track->getFrame(m_frameIndex)) frame->m_frameNotification.notify(m_frameIndex);
}

void Bone::setFrame(int index) {
    auto apply = [index](Bone* bone) {
        int value = index < 0 ? 0 : index;
        // The bound is the count itself, one past the last frame, where nextFrame() also leaves
        // the index: mode 0 then ends at the next step, mode 4 wraps to 0.
        if (bone->m_track && value >= bone->m_track->getFramesCount()) value = bone->m_track->getFramesCount();
        bone->m_frameIndex = value;
    };
    apply(this);
    visitDescendants(this, apply);
}

Bone* Skeleton::addBone() {
    m_bones.push_back(std::make_unique<Bone>(this));
    return m_bones.back().get();
}

Bone* Skeleton::getBone(int index) const {
    if (index < 0 || index >= getBonesCount()) return nullptr;
    return m_bones[static_cast<size_t>(index)].get();
}

void Skeleton::build() {
    m_rootBone = nullptr;
    for (auto& bone : m_bones) {
        bone->m_parent = nullptr;
        bone->m_children.clear();
    }
    int32_t largestId = 0;
    for (auto& bone : m_bones) {
        // Ids past the limit are not counted, so one stray id cannot inflate the table. Ids 0, 3
        // and 7 give eight slots, the unused ones null.
        if (bone->m_id > largestId && bone->m_id <= kMaxBoneId) largestId = bone->m_id;
        if (bone->m_parentId == -1) {
            m_rootBone = bone.get();
            continue;
        }
        Bone* parent = findBoneById(bone->m_parentId);
        // A bone naming itself as parent would be its own child.
        if (parent && parent != bone.get()) {
            // Each bone gets at most one parent and the root none, so a walk down from the root
            // meets no bone twice and ends.
            bone->m_parent = parent;
            parent->m_children.push_back(bone.get());
        }
    }
    m_idTable.assign(static_cast<size_t>(largestId) + 1, nullptr);
    for (auto& bone : m_bones) {
        if (bone->m_id < 0 || bone->m_id > kMaxBoneId) {
            QOR_LOG_ERROR("Skeleton: bone '%s' has the id %d outside 0..%d; it is left out of the id table.",
                          bone->m_name.c_str(), bone->m_id, kMaxBoneId);
            continue;
        }
        m_idTable[static_cast<size_t>(bone->m_id)] = bone.get();
    }
    QOR_ASSERT(m_rootBone);
}

bool Skeleton::update(float dt, bool force) {
    if (!m_rootBone) return false;
    // The first call sets a pose even while playback is stopped; like a forced one, it moves the
    // tracks on by a frame.
    if (force || !m_initialised) {
        m_initialised = true;
        if (m_rootBone->update(nullptr)) m_rootBone->updateChildren();
        if (m_rootBone->m_track) m_rootBone->notifyFrame();
    }
    if (!m_playing) return false;
    m_time += dt;
    const float step = 1.f / m_fps;
    if (m_time < step) return true;
    // A call makes at most one timed step and carries the rest over: at 25 frames a second, a dt
    // of 0.1 makes one 0.04 step and leaves about 0.06.
    m_time -= step;
    if (!m_rootBone->update(nullptr)) {
        m_playing = false;
        return false;
    }
    m_rootBone->updateChildren();
    m_rootBone->notifyFrame();
    return true;
}

const Matrix44& Skeleton::identityMatrix() { return kIdentity; }

Bone* Skeleton::findBoneByName(const std::string& name) const {
    for (const auto& bone : m_bones)
        if (bone->m_name == name) return bone.get();
    return nullptr;
}

Bone* Skeleton::findBoneById(int32_t id) const {
    for (const auto& bone : m_bones)
        if (bone->m_id == id) return bone.get();
    return nullptr;
}

void Skeleton::setAnimation(std::shared_ptr<Animation> animation) {
    m_animation = std::move(animation);
    // Null only lets go of the animation; the bones keep the tracks they already have.
    if (!m_animation) return;
    for (const auto& track : m_animation->m_tracks)
        if (Bone* bone = findBoneByName(track->getName())) bone->setTrack(track);
}

void Skeleton::setFrame(int index) {
    if (m_rootBone) m_rootBone->setFrame(index);
}

Notification<void(int)>* Skeleton::getFrameNotification(int index) {
    if (!m_rootBone) {
        QOR_LOG_ERROR("Skeleton::getFrameNotification() m_rootBone == NULL");
        return nullptr;
    }
    if (!m_rootBone->m_track) {
        QOR_LOG_ERROR("Skeleton::getFrameNotification() AnimationTrack == NULL");
        return nullptr;
    }
    AnimationFrame* frame = m_rootBone->m_track->getFrame(index);
    if (!frame) {
        QOR_LOG_ERROR("Skeleton::getFrameNotification() Frame with index %d does't exist", index);
        return nullptr;
    }
    return &frame->m_frameNotification;
}

}  // namespace QOREngine
