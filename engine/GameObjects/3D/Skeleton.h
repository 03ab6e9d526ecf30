#pragma once
// The bone hierarchy of one skinned mesh. The skeleton steps its bones through the key frames
// of a bound animation at a fixed rate (no interpolation); each bone combines its frame matrix
// with its parent's and its bind matrix into the skinning matrix used on the processor.
// Skeletons are shared by the objects they are set on; bones belong to their skeleton.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Math/Matrix44.h"
#include "Core/Math/Vector3.h"
#include "Core/Notification/Notification.h"
#include "Core/Pointers/RefCounted.h"
#include "GameObjects/3D/Animation.h"

namespace QOREngine {

class Skeleton;

class Bone : public Validated {
public:
    explicit Bone(Skeleton* skeleton);
    virtual ~Bone() = default;

    // Drives the bone by the track; its first frame becomes the matrix at once (an empty track
    // leaves the matrices as they are).
    void setTrack(std::shared_ptr<AnimationTrack> track);
    AnimationFrame* nextFrame();
    // Rebuilds the matrix from the track's next frame (or the own transform) and the parent's;
    // false when the track has no further frame in the skeleton's mode.
    bool update(const Matrix44* parentMatrix);
    // Every descendant in depth-first order, each from its parent's matrix.
    void updateChildren();
    void notifyFrame();
    // The frame index of this bone and its descendants (bounded by each track's frame count).
    void setFrame(int index);

    int getFramesCount() const { return m_track ? m_track->getFramesCount() : 0; }
    int getID() const { return m_id; }
    const std::string& getName() const { return m_name; }

    Matrix44 m_matrix;
    Skeleton* m_skeleton;
    std::string m_name;
    int32_t m_id = -1;
    int32_t m_parentId = -1;
    Matrix44 m_bindMatrix;
    Matrix44 m_skinningMatrix;
    Vector3 m_position;
    Vector3 m_rotation;  // degrees
    Vector3 m_scale = Vector3(0.f, 0.f, 0.f);
    bool m_ownTransform = false;
    int32_t m_frameIndex = 0;
    Bone* m_parent = nullptr;
    std::vector<Bone*> m_children;
    std::shared_ptr<AnimationTrack> m_track;
};

class Skeleton : public Validated, public std::enable_shared_from_this<Skeleton> {
public:
    // Bone ids index a table; larger ids (and negative ones) are refused by build().
    static constexpr int32_t kMaxBoneId = 65535;

    Skeleton() = default;
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;
    virtual ~Skeleton() = default;

    Bone* addBone();
    // Links bones to their parents by id (a later bone of parent id -1 becomes the root) and
    // builds the id table.
    void build();
    // One frame of playback; true while the skinning matrices are current and playback goes on.
    bool update(float dt, bool force);
    // The skinning matrix of the bone with that id, or the identity for an id without a bone.
    const Matrix44& getBoneMatrix(int32_t id) const {
        if (id < 0 || static_cast<size_t>(id) >= m_idTable.size() || !m_idTable[static_cast<size_t>(id)])
            return identityMatrix();
        return m_idTable[static_cast<size_t>(id)]->m_skinningMatrix;
    }
    Bone* findBoneByName(const std::string& name) const;
    Bone* findBoneById(int32_t id) const;

    int getBonesCount() const { return static_cast<int>(m_bones.size()); }
    Bone* getBone(int index) const;
    Bone* getRootBone() const { return m_rootBone; }
    // Binds the tracks to the bones of the same names; the skeleton shares the animation.
    void setAnimation(std::shared_ptr<Animation> animation);
    const std::shared_ptr<Animation>& getAnimation() const { return m_animation; }
    void setMode(int mode) { m_mode = mode; }
    int getMode() const { return m_mode; }
    void setFPS(float fps) { m_fps = fps; }
    float getFPS() const { return m_fps; }
    void play() { m_playing = true; }
    void stop() { m_playing = false; }
    bool isPlaying() const { return m_playing; }
    void setFrame(int index);
    // The notification of frame i of the root bone's track, or null (logged).
    Notification<void(int)>* getFrameNotification(int index);

    std::vector<std::unique_ptr<Bone>> m_bones;
    Bone* m_rootBone = nullptr;
    std::shared_ptr<Animation> m_animation;
    float m_fps = 25.f;
    float m_time = 0.0001f;
    bool m_playing = false;
    int32_t m_mode = 0;
    bool m_initialised = false;
    std::vector<Bone*> m_idTable;

private:
    static const Matrix44& identityMatrix();
};

}  // namespace QOREngine
