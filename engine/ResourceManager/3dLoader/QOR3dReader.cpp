/*
 * Parses binary model and animation files into meshes, skeletons, cameras and tracks. The public
 * calls load a file into memory, or take bytes from the caller, and walk them front to back with
 * one cursor; fields have no index, so they must be read in exactly the order they are stored.
 * Counts and lengths are checked against the bytes left before storage is sized from them. A
 * failed check throws out of the nested readers to the entry call, which logs it and returns
 * false. Results reach the reader's members after the whole parse has succeeded, so a refused file
 * leaves earlier results in place.
 */
#include "ResourceManager/3dLoader/QOR3dReader.h"

#include <cstring>
#include <stdexcept>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

namespace {

// Thrown inside a read when the bytes do not hold what the file claims; caught at the top.
struct DamagedFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Smallest encodings, used to refuse counts that the bytes left cannot hold.
constexpr size_t kMinMeshBytes = 68;
// Ten floats (40 bytes) and the 4-byte influence count that follows them.
constexpr size_t kVertexBytes = 44;
// A 4-byte bone id and a 4-byte weight.
constexpr size_t kInfluenceBytes = 8;
// With an empty name and empty vectors: name length 4, two ids 8, three vector counts 12 and the
// matrix 48 make 72.
constexpr size_t kMinBoneBytes = 72;
// Name length 4, two vector counts 8 and three floats 12.
constexpr size_t kMinCameraBytes = 24;
// Three 4-byte fields: the tag's length, the name's length and the frame count.
constexpr size_t kMinTrackBytes = 12;
// Twelve floats are stored of the sixteen matrix slots.
constexpr size_t kMatrixBytes = 48;

// A cursor over bytes it does not own; they must outlive it. The position never passes the size,
// so remaining() cannot wrap below zero, and the bounds checks rely on that.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t remaining() const { return m_size - m_position; }
    size_t position() const { return m_position; }

    // Checks before it copies or moves, so a failed read leaves the position at the start of the
    // field, where the error log reports it. The what text names the field in that message.
    void take(void* out, size_t bytes, const char* what) {
        if (bytes > remaining()) throw DamagedFile(std::string("the file ends inside ") + what);
        // A read of zero bytes skips memcpy, whose pointers must be valid even for a size of 0.
        if (bytes) std::memcpy(out, m_data + m_position, bytes);
        m_position += bytes;
    }
    void skip(size_t bytes, const char* what) {
        if (bytes > remaining()) throw DamagedFile(std::string("the file ends inside ") + what);
        m_position += bytes;
    }
    // Builds the value from little-endian bytes whatever the host's byte order: 01 02 00 00 gives
    // 1 + 2 * 256 = 513. The shifts are done unsigned, since a top byte of 0x80 or more would not
    // fit a signed int.
    int32_t int32(const char* what) {
        uint8_t b[4];
        take(b, 4, what);
        return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    // The four bytes are taken as the float's bit pattern, so NaN and infinity pass through
    // unchecked.
    float float32(const char* what) {
        const int32_t bits = int32(what);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    uint16_t uint16(const char* what) {
        uint8_t b[2];
        take(b, 2, what);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    // Length-prefixed bytes; the value ends at the first zero byte and keeps 254 bytes at most,
    // while all the counted bytes are consumed.
    std::string string(const char* what) {
        const int32_t length = int32(what);
        // The sign is tested first: a negative length cast to size_t would become a huge number.
        if (length < 0 || static_cast<size_t>(length) > remaining())
            throw DamagedFile(std::string("the length of ") + what + " is " + std::to_string(length));
        const char* start = reinterpret_cast<const char*>(m_data + m_position);
        size_t end = 0;
        while (end < static_cast<size_t>(length) && start[end] != '\0') ++end;
        // Moves by the stored length, not by the text kept, or the next field would be read from
        // the wrong place. A length of 10 holding "abc", a zero and six more bytes returns "abc"
        // and moves 10.
        m_position += static_cast<size_t>(length);
        return std::string(start, std::min(end, QOR3dReader::kMaxStringLength));
    }
    // A counted vector: the first three components land in value (others keep what it held),
    // further ones are skipped.
    void vector(Vector3& value, const char* what) {
        const int32_t count = int32(what);
        // The product is formed in 64 bits, because a large count times 4 would overflow an
        // int32_t.
        if (count < 0 || static_cast<int64_t>(count) * 4 > static_cast<int64_t>(remaining()))
            throw DamagedFile(std::string("the component count of ") + what + " is " + std::to_string(count));
        float* slots[3] = {&value.x, &value.y, &value.z};
        for (int32_t i = 0; i < count; ++i) {
            const float component = float32(what);
            if (i < 3) *slots[i] = component;
        }
    }
    Matrix44 matrix(const char* what) {
        Matrix44 m;
        // Slots 3, 7, 11 and 15 are not in the file and keep what Matrix44's constructor left
        // there. The order of this list is the order of the floats in the file.
        static const int kSlots[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
        for (int slot : kSlots) m.m[slot] = float32(what);
        return m;
    }
    // A count of records of at least minBytes each; 0 or less reads as none.
    size_t count(size_t minBytes, const char* what) {
        const int32_t value = int32(what);
        if (value <= 0) return 0;
        // Keeps a damaged count from causing a huge allocation in the callers that reserve or
        // resize by it. For 100 vertices at least 4400 bytes must be left. It is a lower bound, so
        // the reads that follow still check themselves.
        if (static_cast<uint64_t>(value) * minBytes > remaining())
            throw DamagedFile(std::string("the count of ") + what + " (" + std::to_string(value) +
                              ") is more than the file holds");
        return static_cast<size_t>(value);
    }
    // A wrong tag does not throw: it is reported as an assertion, and if that returns, reading
    // goes on after the tag's counted bytes. Damage is then caught by the later count and length
    // checks.
    void tag(const char* expected, const char* expression, const char* function) {
        if (string(expected) != expected) reportAssertion(expression, __FILE__, __LINE__, function);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

const char* const kReadMesh = "QOREngine::QOR3dReader::readMesh";

QORBone readBone(ByteReader& in) {
    QORBone bone;
    bone.name = in.string("a bone name");
    bone.id = in.int32("a bone id");
    bone.parentId = in.int32("a bone parent id");
    // One slot serves position, rotation and scale, so a record with fewer than three components
    // keeps those of the record before it. Each bone starts with a new slot.
    Vector3 value;
    in.vector(value, "a bone position");
    bone.position = value;
    in.vector(value, "a bone rotation");
    bone.rotation = value;
    in.vector(value, "a bone scale");
    bone.scale = value;
    bone.matrix = in.matrix("a bone matrix");
    return bone;
}

std::unique_ptr<QORSkeleton> readSkeleton(ByteReader& in) {
    in.tag("[SKELETON]", "sceletonTag == \"[SKELETON]\"", "QOREngine::QORSkeleton::read");
    const size_t count = in.count(kMinBoneBytes, "bones");
    auto skeleton = std::make_unique<QORSkeleton>();
    skeleton->bones.reserve(count);
    for (size_t i = 0; i < count; ++i) skeleton->bones.push_back(readBone(in));
    // Runs after the last bone is read, because a bone may name a parent stored behind it.
    skeleton->link();
    // A count of 0 is a valid file; the mesh then has no skeleton.
    if (skeleton->bones.empty()) return nullptr;
    return skeleton;
}

// The folder must be empty or end with a slash, since texture names are appended to it directly.
std::unique_ptr<QORMesh> readMesh(ByteReader& in, const std::string& folder) {
    auto mesh = std::make_unique<QORMesh>();
    in.tag("[NEW_MESH]", "meshTag == \"[NEW_MESH]\"", kReadMesh);
    mesh->name = in.string("a mesh name");
    mesh->parentName = in.string("a mesh parent name");
    // Vector records of one mesh share their slot: a short record keeps the previous values.
    Vector3 value;
    in.vector(value, "a mesh position");
    mesh->position = value;
    in.vector(value, "a mesh rotation");
    mesh->rotation = value;
    in.vector(value, "a mesh scale");
    mesh->scale = value;
    in.vector(value, "a mesh colour");
    mesh->color = value;
    mesh->opacity = in.float32("a mesh opacity");

    in.tag("[TEXTURES]", "textureSection == \"[TEXTURES]\"", kReadMesh);
    // The smallest texture name is its 4-byte length alone.
    const size_t textures = in.count(4, "texture names");
    for (size_t i = 0; i < textures; ++i) {
        const std::string name = in.string("a texture name");
        // Names are relative to the model's folder: an absolute name or one that climbs out
        // with ".." is refused, and its place stays empty (no texture).
        if (!name.empty() && (name[0] == '/' || name[0] == '\\' || !IsSafeRelativePath(name))) {
            QOR_LOG_ERROR("QOR3dReader: texture name '%s' of mesh '%s' is refused: it leaves the model's folder.",
                          name.c_str(), mesh->name.c_str());
            mesh->texturePaths.emplace_back();
            continue;
        }
        mesh->texturePaths.push_back(folder + name);
    }

    in.tag("[VERTEXES]", "vertexSection == \"[VERTEXES]\"", kReadMesh);
    const size_t vertexCount = in.count(kVertexBytes, "vertices");
    mesh->vertices.resize(vertexCount);
    mesh->influenceOffsets.reserve(vertexCount + 1);
    // The influences of vertex v are the entries from offset v up to, not including, offset v + 1.
    // Vertices with 2, 0 and 3 influences give the offsets 0, 2, 2, 5; the leading 0 lets the
    // first vertex follow the same rule.
    mesh->influenceOffsets.push_back(0);
    for (size_t v = 0; v < vertexCount; ++v) {
        float values[10];
        for (float& f : values) f = in.float32("a vertex");
        // Copies 40 bytes over the vertex, so its type must stay trivially copyable and begin with
        // ten floats in the file's order. Adding or reordering members there breaks loading
        // without a compile error.
        std::memcpy(&mesh->vertices[v], values, sizeof(values));
        const size_t influences = in.count(kInfluenceBytes, "vertex influences");
        for (size_t k = 0; k < influences; ++k) {
            BoneInfluence influence;
            influence.boneId = in.int32("a vertex influence");
            influence.weight = in.float32("a vertex influence");
            mesh->influences.push_back(influence);
        }
        mesh->influenceOffsets.push_back(static_cast<uint32_t>(mesh->influences.size()));
    }

    in.tag("[INDICES]", "indexSection == \"[INDICES]\"", kReadMesh);
    const int32_t indexCount = in.int32("the index count");
    // Whole triangles are kept: a count of 7 gives 2 triangles and so 6 indices. Zero or a
    // negative count gives none.
    const size_t triangles = indexCount > 0 ? static_cast<size_t>(indexCount) / 3 : 0;
    // Three 2-byte indices make 6 bytes a triangle.
    if (triangles * 6 > in.remaining())
        throw DamagedFile("the index count " + std::to_string(indexCount) + " is more than the file holds");
    mesh->indices.resize(triangles * 3);
    for (uint16_t& index : mesh->indices) {
        index = in.uint16("the indices");
        // Code that uses the mesh can look up vertices by these indices without a range check. In
        // a mesh without vertices any index is refused.
        if (index >= vertexCount)
            throw DamagedFile("mesh '" + mesh->name + "' has the index " + std::to_string(index) + " past its " +
                              std::to_string(vertexCount) + " vertices");
    }
    in.tag("[END_MESH]", "endMeshTag == \"[END_MESH]\"", kReadMesh);
    // The skeleton section follows the end tag for meshes without bones too, so it must be read
    // here even when it yields null.
    mesh->skeleton = readSkeleton(in);
    return mesh;
}

QORCamera readCamera(ByteReader& in) {
    QORCamera camera;
    camera.name = in.string("a camera name");
    Vector3 position, rotation;
    in.vector(position, "a camera position");
    in.vector(rotation, "a camera rotation");
    const float fov = in.float32("a camera field of view");
    camera.zNear = in.float32("a camera near distance");
    camera.zFar = in.float32("a camera far distance");
    // The file stores angles in radians.
    auto degrees = [](float radians) { return static_cast<float>(radians / 3.1415927 * 180.0); };
    camera.position = position;
    // The x angle is also turned back by 90 degrees: a stored 1.5707963 becomes 90 and then about
    // 0.
    camera.rotation = Vector3(static_cast<float>(rotation.x / 3.1415927 * 180.0 - 90.0), degrees(rotation.y),
                              degrees(rotation.z));
    camera.fov = degrees(fov);
    return camera;
}

// The whole file in memory, or empty with the reason logged.
bool loadFile(const std::string& path, const char* function, std::vector<uint8_t>& bytes) {
    Ptr<DataStream> stream;
    // Uses a resource manager that already exists; without one the stream stays null and takes the
    // same path as a file that cannot be opened.
    if (ResourceManager* manager = ResourceManager::existingInstance()) stream = manager->openDataStream(path);
    if (!stream || !stream->isOpened()) {
        QOR_LOG_ERROR("%s cannot open file at path %s", function, path.c_str());
        reportAssertion("false", __FILE__, __LINE__, function);
        return false;
    }
    const int64_t size = stream->getSize64();
    // Tested before the read, so an oversized file is never pulled into memory.
    if (size < 0 || size > QOR3dReader::kMaxFileSize) {
        QOR_LOG_ERROR("%s: '%s' is refused: its size %lld is outside 0..%lld bytes.", function, path.c_str(),
                      static_cast<long long>(size), static_cast<long long>(QOR3dReader::kMaxFileSize));
        return false;
    }
    // The callers parse by the vector's own size, not by the size asked above, so a short read
    // shows up as a file that ends early.
    bytes = stream->readRemaining();
    return true;
}

}  // namespace

// Turns stored bone ids into indices within bones. It clears the old links first, so it can run
// again after the bones change. Ids 5 (parent -1) and 7 (parent 5) give rootIndex 0, parentIndex 0
// for the second bone and children {1} for the first. With several roots the last one becomes
// rootIndex.
void QORSkeleton::link() {
    rootIndex = -1;
    for (QORBone& bone : bones) {
        bone.parentIndex = -1;
        bone.children.clear();
    }
    for (size_t i = 0; i < bones.size(); ++i) {
        QORBone& bone = bones[i];
        if (bone.parentId == -1) {
            rootIndex = static_cast<int>(i);
            continue;
        }
        const int parent = findBone(bone.parentId);
        // A bone whose parent id is unknown, or resolves to itself, stays unlinked with
        // parentIndex -1 and does not count as the root.
        if (parent < 0 || parent == static_cast<int>(i)) continue;
        bone.parentIndex = parent;
        bones[static_cast<size_t>(parent)].children.push_back(static_cast<int>(i));
    }
}

// A linear search, which makes link() quadratic in the number of bones. If ids repeat, the first
// bone wins; -1 means not found.
int QORSkeleton::findBone(int32_t id) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].id == id) return static_cast<int>(i);
    return -1;
}

// Model reads append, so call this between two models that should not be merged. The loaded
// animation is kept.
void QOR3dReader::clear() {
    m_meshes.clear();
    m_cameras.clear();
}

bool QOR3dReader::read(const std::string& path) {
    m_path = path;
    std::vector<uint8_t> bytes;
    if (!loadFile(path, "QOR3dReader::read", bytes)) return false;
    return readModelBytes(bytes.data(), bytes.size(), path);
}

bool QOR3dReader::readModelBytes(const uint8_t* data, size_t size, const std::string& path) {
    m_path = path;
    const std::string parent = GetParentFolderPath(path);
    // Makes the prefix ready for appending: "models" becomes "models/", while an empty parent
    // stays empty so that names do not turn into absolute paths.
    const std::string folder = parent.empty() || parent.back() == '/' ? parent : parent + "/";
    ByteReader in(data, size);
    std::vector<std::unique_ptr<QORMesh>> meshes;
    std::vector<QORCamera> cameras;
    try {
        // Three strings precede the mesh count; their content is dropped, but they must be
        // consumed to reach it.
        for (int i = 0; i < 3; ++i) in.string("the header");
        const size_t meshCount = in.count(kMinMeshBytes, "meshes");
        for (size_t i = 0; i < meshCount; ++i) meshes.push_back(readMesh(in, folder));
        in.tag("[CameraSegment]", "camSegment == \"[CameraSegment]\"", "QOREngine::QOR3dReader::readCameras");
        const size_t cameraCount = in.count(kMinCameraBytes, "cameras");
        for (size_t i = 0; i < cameraCount; ++i) cameras.push_back(readCamera(in));
    } catch (const DamagedFile& error) {
        QOR_LOG_ERROR("QOR3dReader: model '%s' is refused at byte %zu: %s.", path.c_str(), in.position(), error.what());
        return false;
    }
    // Appends to what earlier reads left. Bytes after the last camera are ignored.
    for (auto& mesh : meshes) m_meshes.push_back(std::move(mesh));
    m_cameras.insert(m_cameras.end(), cameras.begin(), cameras.end());
    return true;
}

bool QOR3dReader::readAnimation(const std::string& path) {
    m_path = path;
    std::vector<uint8_t> bytes;
    if (!loadFile(path, "QOR3dReader::readAnimation", bytes)) return false;
    return readAnimationBytes(bytes.data(), bytes.size(), path);
}

// Unlike a model, an animation replaces the one held before; when the file is refused, the old one
// stays.
bool QOR3dReader::readAnimationBytes(const uint8_t* data, size_t size, const std::string& path) {
    m_path = path;
    ByteReader in(data, size);
    auto animation = std::make_unique<QORAnimation>();
    try {
        in.tag("[ANIMATION]", "animTag == \"[ANIMATION]\"", "QOREngine::QORAnimation::read");
        const size_t tracks = in.count(kMinTrackBytes, "tracks");
        animation->tracks.resize(tracks);
        for (QORAnimationTrack& track : animation->tracks) {
            in.tag("[ANIMATION_TRACK]", "animTrackTag == \"[ANIMATION_TRACK]\"", "QOREngine::QORAnimationTrack::read");
            track.name = in.string("a track name");
            const size_t frames = in.count(kMatrixBytes, "frames");
            track.frames.resize(frames);
            // Each frame is one matrix without a time or index, so its place in the vector is its
            // frame number.
            for (QORFrame& frame : track.frames) frame.matrix = in.matrix("a frame");
        }
    } catch (const DamagedFile& error) {
        QOR_LOG_ERROR("QOR3dReader: animation '%s' is refused at byte %zu: %s.", path.c_str(), in.position(),
                      error.what());
        return false;
    }
    // A file with no tracks is a success that removes the current animation, so a true result does
    // not promise that there is one.
    if (animation->tracks.empty())
        m_animation.reset();
    else
        m_animation = std::move(animation);
    return true;
}

}  // namespace QOREngine
