#pragma once
// The reader of the engine's binary model and animation files (little-endian, unpadded). It
// turns a file into plain records and creates no scene objects; the 3D loader does that.
//
// Files come from the game's data or a mod, so every length and count is checked against the
// bytes left: a file that is cut short or names more than it holds fails the whole read (false,
// no records kept), indices must address the mesh's vertices, and strings keep at most 254
// bytes. A section tag that does not match is reported and reading goes on in place.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Math/Matrix44.h"
#include "Core/Math/Vector3.h"
#include "GameObjects/3D/Surface3D.h"

namespace QOREngine {

struct QORBone {
    std::string name;
    int32_t id = -1;
    int32_t parentId = -1;
    Matrix44 matrix;
    Vector3 position;
    Vector3 rotation;  // radians
    Vector3 scale;
    int parentIndex = -1;  // in the skeleton's bone list, -1 when none
    std::vector<int> children;
};

struct QORSkeleton {
    std::vector<QORBone> bones;
    int rootIndex = -1;
    // Parents by id (first bone in list order with that id); the last bone of parent id -1 is
    // the root.
    void link();
    int findBone(int32_t id) const;
};

struct QORMesh {
    std::string name;
    std::string parentName;
    Vector3 position;
    Vector3 rotation;  // radians
    Vector3 scale;
    Vector3 color;
    float opacity = 1.f;
    std::vector<std::string> texturePaths;  // the model's folder + the stored name; empty when refused
    std::vector<Vertex3D> vertices;
    // Influences of vertex i: influences[influenceOffsets[i] .. influenceOffsets[i + 1]).
    std::vector<uint32_t> influenceOffsets;
    std::vector<BoneInfluence> influences;
    std::vector<uint16_t> indices;
    std::unique_ptr<QORSkeleton> skeleton;
};

struct QORCamera {
    std::string name;
    Vector3 position;
    Vector3 rotation;  // degrees, x already reduced by 90
    float fov = 0.f;   // degrees
    float zNear = 0.f;
    float zFar = 0.f;
};

struct QORFrame {
    Matrix44 matrix;
};

struct QORAnimationTrack {
    std::string name;
    std::vector<QORFrame> frames;
};

struct QORAnimation {
    std::vector<QORAnimationTrack> tracks;
};

class QOR3dReader {
public:
    static constexpr size_t kMaxStringLength = 254;
    // Larger files are refused before anything is read into memory.
    static constexpr int64_t kMaxFileSize = 512ll * 1024 * 1024;

    // A model file through the resource manager; false when it cannot be opened or is damaged.
    bool read(const std::string& path);
    // An animation file; replaces the animation record (kept as it was on failure).
    bool readAnimation(const std::string& path);
    // The same from bytes in memory; path names the file in log rows and gives the texture folder.
    bool readModelBytes(const uint8_t* data, size_t size, const std::string& path);
    bool readAnimationBytes(const uint8_t* data, size_t size, const std::string& path);
    void clear();

    const std::vector<std::unique_ptr<QORMesh>>& getMeshes() const { return m_meshes; }
    const std::vector<QORCamera>& getCameras() const { return m_cameras; }
    const QORAnimation* getAnimation() const { return m_animation.get(); }
    const std::string& getPath() const { return m_path; }

private:
    std::string m_path;
    std::vector<std::unique_ptr<QORMesh>> m_meshes;
    std::vector<QORCamera> m_cameras;
    std::unique_ptr<QORAnimation> m_animation;
};

}  // namespace QOREngine
