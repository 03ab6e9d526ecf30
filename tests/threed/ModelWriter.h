/*
 * Turns mesh, camera and track descriptions into bytes by appending to one ByteWriter from front
 * to back; nothing is patched afterwards, so the order of the calls is the file layout. Each count
 * comes from the size of its vector unless a hook writes the field, and the elements after it are
 * written in full either way, so a count can disagree with its data. Tests usually start from
 * skinnedTriangle, change the description, and pass it to writeModel or writeAnimation, which
 * return the finished bytes.
 */
#pragma once
// The tests' writer of the engine's model and animation files: descriptions in, file bytes out,
// with hooks to write fields the way a damaged or hostile file would.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Math/Matrix44.h"

namespace QORTest {

class ByteWriter {
public:
    void i32(int32_t value) {
        // Going through unsigned keeps the shifts well defined for negative values: -1 becomes
        // 0xffffffff and is written as four ff bytes.
        const uint32_t v = static_cast<uint32_t>(value);
        // Lowest byte first whatever the host's byte order: 258 is written as 02 01 00 00.
        const char b[4] = {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
        m_bytes.append(b, 4);
    }
    // Copies the bit pattern rather than converting the value, so 1.f (0x3f800000) is written as
    // 00 00 80 3f.
    void f32(float value) {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        i32(bits);
    }
    void u16(uint16_t value) {
        const char b[2] = {char(value & 0xff), char(value >> 8)};
        m_bytes.append(b, 2);
    }
    // Length-prefixed; withNul counts a terminating zero in the length.
    void str(const std::string& value, bool withNul = false) {
        // The length counts bytes, including zeros inside the string: "body" writes 4, or 5 with
        // withNul.
        i32(static_cast<int32_t>(value.size() + (withNul ? 1 : 0)));
        m_bytes += value;
        if (withNul) m_bytes.push_back('\0');
    }
    void vec(float x, float y, float z) { vecN({x, y, z}); }
    // The count comes first, so a three-component vector takes 4 + 3 * 4 = 16 bytes.
    void vecN(const std::vector<float>& components) {
        i32(static_cast<int32_t>(components.size()));
        for (float c : components) f32(c);
    }
    void matrix(const QOREngine::Matrix44& m) {
        // Slots 3, 7, 11 and 15 are left out and no count is written, so a matrix is 12 * 4 = 48
        // bytes and whatever those four slots hold is lost.
        static const int kSlots[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
        for (int slot : kSlots) f32(m.m[slot]);
    }
    void raw(const std::string& bytes) { m_bytes += bytes; }
    // The reference is valid only while the writer lives; copy the string to keep it longer.
    const std::string& bytes() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

// Called before each named field is written; answering true means the hook wrote it instead
// (how the tests make damaged files). Field names: "meshCount", "meshName", "position",
// "textureCount", "vertexCount", "influenceCount", "indexCount", "boneCount", "boneId",
// "cameraCount", "trackCount", "frameCount".
using FieldHook = std::function<bool(const std::string& field, ByteWriter& out)>;

// The empty default hook tests as false and is not called, which would throw. A hook that answers
// false must not have written anything, or the field would appear twice.
inline bool hooked(const FieldHook& hook, const char* field, ByteWriter& out) { return hook && hook(field, out); }

struct VertexDesc {
    float position[3] = {0.f, 0.f, 0.f};
    float normal[3] = {0.f, 0.f, 1.f};
    float uv[2] = {0.f, 0.f};
    float extra[2] = {0.f, 0.f};
    // Pairs of bone id and weight, in the order they are written.
    std::vector<std::pair<int32_t, float>> influences;
};

struct BoneDesc {
    std::string name;
    int32_t id = 0;
    int32_t parentId = -1;
    float position[3] = {0.f, 0.f, 0.f};
    float rotation[3] = {0.f, 0.f, 0.f};
    float scale[3] = {1.f, 1.f, 1.f};
    QOREngine::Matrix44 matrix;
};

struct MeshDesc {
    // A field rather than a constant, so that a test can write a wrong tag.
    std::string tag = "[NEW_MESH]";
    std::string name = "mesh";
    std::string parent = "-none-";
    float position[3] = {0.f, 0.f, 0.f};
    float rotation[3] = {0.f, 0.f, 0.f};
    float scale[3] = {1.f, 1.f, 1.f};
    float color[3] = {1.f, 1.f, 1.f};
    float opacity = 1.f;
    std::vector<std::string> textures;
    std::vector<VertexDesc> vertices;
    std::vector<uint16_t> indices;
    std::vector<BoneDesc> bones;
};

struct CameraDesc {
    std::string name = "camera";
    float position[3] = {0.f, 0.f, 0.f};
    float rotation[3] = {0.f, 0.f, 0.f};
    // Radians: half of pi, which the reader returns as 90 degrees.
    float fov = 1.5707964f;
    float zNear = 0.1f;
    float zFar = 100.f;
};

struct TrackDesc {
    std::string name;
    std::vector<QOREngine::Matrix44> frames;
};

// The hook is asked at every occurrence of a field, so one that answers for "influenceCount" does
// so once per vertex, and for "boneId" once per bone.
inline void writeMesh(ByteWriter& out, const MeshDesc& mesh, const FieldHook& hook = {}) {
    out.str(mesh.tag);
    if (!hooked(hook, "meshName", out)) out.str(mesh.name);
    out.str(mesh.parent);
    if (!hooked(hook, "position", out)) out.vec(mesh.position[0], mesh.position[1], mesh.position[2]);
    out.vec(mesh.rotation[0], mesh.rotation[1], mesh.rotation[2]);
    out.vec(mesh.scale[0], mesh.scale[1], mesh.scale[2]);
    out.vec(mesh.color[0], mesh.color[1], mesh.color[2]);
    out.f32(mesh.opacity);
    out.str("[TEXTURES]");
    if (!hooked(hook, "textureCount", out)) out.i32(static_cast<int32_t>(mesh.textures.size()));
    for (const std::string& texture : mesh.textures) out.str(texture);
    out.str("[VERTEXES]");
    if (!hooked(hook, "vertexCount", out)) out.i32(static_cast<int32_t>(mesh.vertices.size()));
    // The ten floats of a vertex have no count in front, unlike the mesh's vectors. With two
    // influences a vertex takes 40 + 4 + 2 * 8 = 60 bytes.
    for (const VertexDesc& v : mesh.vertices) {
        for (float f : v.position) out.f32(f);
        for (float f : v.normal) out.f32(f);
        for (float f : v.uv) out.f32(f);
        for (float f : v.extra) out.f32(f);
        if (!hooked(hook, "influenceCount", out)) out.i32(static_cast<int32_t>(v.influences.size()));
        for (const auto& influence : v.influences) {
            out.i32(influence.first);
            out.f32(influence.second);
        }
    }
    out.str("[INDICES]");
    if (!hooked(hook, "indexCount", out)) out.i32(static_cast<int32_t>(mesh.indices.size()));
    for (uint16_t index : mesh.indices) out.u16(index);
    out.str("[END_MESH]");
    // The skeleton section follows the end tag and is written for a mesh without bones too, with a
    // count of 0.
    out.str("[SKELETON]");
    if (!hooked(hook, "boneCount", out)) out.i32(static_cast<int32_t>(mesh.bones.size()));
    for (const BoneDesc& bone : mesh.bones) {
        out.str(bone.name);
        if (!hooked(hook, "boneId", out)) out.i32(bone.id);
        out.i32(bone.parentId);
        out.vec(bone.position[0], bone.position[1], bone.position[2]);
        out.vec(bone.rotation[0], bone.rotation[1], bone.rotation[2]);
        out.vec(bone.scale[0], bone.scale[1], bone.scale[2]);
        out.matrix(bone.matrix);
    }
}

inline void writeCamera(ByteWriter& out, const CameraDesc& camera) {
    out.str(camera.name);
    out.vec(camera.position[0], camera.position[1], camera.position[2]);
    out.vec(camera.rotation[0], camera.rotation[1], camera.rotation[2]);
    out.f32(camera.fov);
    out.f32(camera.zNear);
    out.f32(camera.zFar);
}

inline std::string writeModel(const std::vector<MeshDesc>& meshes, const std::vector<CameraDesc>& cameras = {},
                              const FieldHook& hook = {}) {
    ByteWriter out;
    out.str("QOR model");
    out.str("written by the tests");
    out.str("");
    if (!hooked(hook, "meshCount", out)) out.i32(static_cast<int32_t>(meshes.size()));
    for (const MeshDesc& mesh : meshes) writeMesh(out, mesh, hook);
    out.str("[CameraSegment]");
    if (!hooked(hook, "cameraCount", out)) out.i32(static_cast<int32_t>(cameras.size()));
    for (const CameraDesc& camera : cameras) writeCamera(out, camera);
    // Returned by value, so the bytes are copied before the local writer is destroyed.
    return out.bytes();
}

inline std::string writeAnimation(const std::vector<TrackDesc>& tracks, const FieldHook& hook = {}) {
    ByteWriter out;
    out.str("[ANIMATION]");
    if (!hooked(hook, "trackCount", out)) out.i32(static_cast<int32_t>(tracks.size()));
    for (const TrackDesc& track : tracks) {
        out.str("[ANIMATION_TRACK]");
        out.str(track.name);
        // Counted per track, so the tracks of one file may differ in length.
        if (!hooked(hook, "frameCount", out)) out.i32(static_cast<int32_t>(track.frames.size()));
        for (const QOREngine::Matrix44& frame : track.frames) out.matrix(frame);
    }
    return out.bytes();
}

// A triangle with two bones, each vertex weighted on both: the smallest skinned mesh.
inline MeshDesc skinnedTriangle(const std::string& name = "tri") {
    MeshDesc mesh;
    mesh.name = name;
    mesh.textures = {"skin.png"};
    VertexDesc a, b, c;
    a.position[0] = 0.f;
    b.position[0] = 1.f;
    c.position[1] = 1.f;
    // The list holds pointers, so the loop changes a, b and c themselves. It has to run before
    // they are copied into mesh.vertices. The two weights add up to 1.
    for (VertexDesc* v : {&a, &b, &c}) v->influences = {{0, 0.5f}, {1, 0.5f}};
    mesh.vertices = {a, b, c};
    mesh.indices = {0, 1, 2};
    // The ids match the positions in mesh.bones (root 0, tip 1), and the influences above refer to
    // these two ids.
    BoneDesc root;
    root.name = "root";
    root.id = 0;
    root.parentId = -1;
    BoneDesc tip;
    tip.name = "tip";
    tip.id = 1;
    tip.parentId = 0;
    mesh.bones = {root, tip};
    return mesh;
}

}  // namespace QORTest
