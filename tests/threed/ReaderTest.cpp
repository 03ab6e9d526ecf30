// The model and animation reader: round trips through the tests' writer, and damaged or hostile
// files (cut short, bad counts and lengths, odd vectors, indices past the vertices).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Core/Log/Log.h"
#include "ModelWriter.h"
#include "ResourceManager/3dLoader/QOR3dReader.h"
#include "ResourceManager/ResourceManager.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

// The path opens no file here; its folder is what the reader puts in front of texture names.
// Callers often pass a temporary string, whose bytes last only until the calling statement ends.
bool readModel(QOR3dReader& reader, const std::string& bytes, const std::string& path = "Models/test.qor") {
    return reader.readModelBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), path);
}

bool readAnim(QOR3dReader& reader, const std::string& bytes) {
    return reader.readAnimationBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "a.anim");
}

// Fills just the twelve slots that ByteWriter::matrix stores and leaves the other four as
// constructed, since they could not come back from a file. Each slot gets its own value, so
// swapped slots show up in a comparison: base 10 puts 10 in slot 0, 13 in slot 4 and 21 in slot
// 14.
Matrix44 sampleMatrix(float base) {
    Matrix44 m;
    const int slots[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (int i = 0; i < 12; ++i) m.m[slots[i]] = base + static_cast<float>(i);
    return m;
}

// Moves at least one component of each kind of field away from its default, so a field that is
// dropped or read into the wrong place changes a result. The three vertices, their influences and
// the indices stay those of skinnedTriangle.
MeshDesc fullMesh() {
    MeshDesc mesh = skinnedTriangle("body");
    mesh.parent = "";
    mesh.position[0] = 1.f;
    mesh.position[1] = 2.f;
    mesh.position[2] = 3.f;
    mesh.rotation[2] = 0.5f;
    mesh.scale[1] = 2.f;
    mesh.color[0] = 0.25f;
    mesh.opacity = 0.75f;
    mesh.textures = {"skin.png", "second.png", "third.png"};
    mesh.vertices[1].uv[0] = 0.5f;
    mesh.vertices[2].extra[1] = 7.f;
    mesh.bones[1].matrix = sampleMatrix(10.f);
    mesh.bones[1].rotation[0] = 0.25f;
    return mesh;
}

}  // namespace

TEST(Reader3D, ModelRoundTripKeepsEveryField) {
    MeshDesc child = fullMesh();
    child.name = "arm";
    child.parent = "body";
    // Removes only the bones; the vertices keep their influences on ids 0 and 1, and the mesh
    // still has to read.
    child.bones.clear();
    CameraDesc camera;
    camera.position[2] = 5.f;
    QOR3dReader reader;
    ASSERT_TRUE(readModel(reader, writeModel({fullMesh(), child}, {camera})));
    ASSERT_EQ(reader.getMeshes().size(), 2u);
    const QORMesh& body = *reader.getMeshes()[0];
    EXPECT_EQ(body.name, "body");
    EXPECT_EQ(body.parentName, "");
    EXPECT_EQ(body.position, Vector3(1.f, 2.f, 3.f));
    EXPECT_EQ(body.rotation, Vector3(0.f, 0.f, 0.5f));
    EXPECT_EQ(body.scale, Vector3(1.f, 2.f, 1.f));
    EXPECT_EQ(body.color, Vector3(0.25f, 1.f, 1.f));
    EXPECT_FLOAT_EQ(body.opacity, 0.75f);
    // The file holds bare names; the folder of the model's path, "Models/", comes from the reader.
    EXPECT_EQ(body.texturePaths, (std::vector<std::string>{"Models/skin.png", "Models/second.png", "Models/third.png"}));
    ASSERT_EQ(body.vertices.size(), 3u);
    EXPECT_EQ(body.vertices[1].getPosition(), Vector3(1.f, 0.f, 0.f));
    EXPECT_FLOAT_EQ(body.vertices[1].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(body.vertices[2].extra[1], 7.f);
    // One entry more than there are vertices: the influences of vertex i run from offsets[i] up
    // to, but not including, offsets[i + 1]. Three vertices with two each give 0, 2, 4, 6, so
    // vertex 1 owns entries 2 and 3.
    EXPECT_EQ(body.influenceOffsets, (std::vector<uint32_t>{0, 2, 4, 6}));
    EXPECT_EQ(body.influences[1].boneId, 1);
    EXPECT_FLOAT_EQ(body.influences[1].weight, 0.5f);
    EXPECT_EQ(body.indices, (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_TRUE(body.skeleton);
    ASSERT_EQ(body.skeleton->bones.size(), 2u);
    EXPECT_EQ(body.skeleton->rootIndex, 0);
    EXPECT_EQ(body.skeleton->bones[1].name, "tip");
    // A position in the bones array, not an id. The two agree here because the root has id 0 and
    // comes first.
    EXPECT_EQ(body.skeleton->bones[1].parentIndex, 0);
    EXPECT_EQ(body.skeleton->bones[0].children, std::vector<int>{1});
    EXPECT_EQ(body.skeleton->bones[1].matrix, sampleMatrix(10.f));
    EXPECT_FLOAT_EQ(body.skeleton->bones[1].rotation.x, 0.25f);
    EXPECT_EQ(reader.getMeshes()[1]->parentName, "body");
    EXPECT_FALSE(reader.getMeshes()[1]->skeleton);  // no bones: no skeleton

    ASSERT_EQ(reader.getCameras().size(), 1u);
    // pi/2 about x reads as 0 degrees (the stored x is 90 more); a pi/2 field of view as 90.
    EXPECT_EQ(reader.getCameras()[0].rotation, Vector3(-90.f, 0.f, 0.f));
    EXPECT_NEAR(reader.getCameras()[0].fov, 90.f, 1e-4);
    EXPECT_FLOAT_EQ(reader.getCameras()[0].position.z, 5.f);
}

TEST(Reader3D, CameraRecordConvertsRadiansToDegrees) {
    CameraDesc camera;
    // Half of pi becomes 90 degrees and then loses the 90 taken off x, giving 0. The y angle has
    // no such offset, so pi reads as 180.
    camera.rotation[0] = 1.5707964f;
    camera.rotation[1] = 3.1415927f;
    QOR3dReader reader;
    // With no meshes the camera section comes straight after the mesh count of 0.
    ASSERT_TRUE(readModel(reader, writeModel({}, {camera})));
    EXPECT_NEAR(reader.getCameras()[0].rotation.x, 0.f, 1e-4);
    EXPECT_NEAR(reader.getCameras()[0].rotation.y, 180.f, 1e-4);
    EXPECT_NEAR(reader.getCameras()[0].fov, 90.f, 1e-4);
    EXPECT_FLOAT_EQ(reader.getCameras()[0].zFar, 100.f);
}

// Zero meshes and zero cameras are a valid file: the read succeeds, so empty lists alone do not
// mean failure.
TEST(Reader3D, EmptyModelReadsWithoutRecords) {
    QOR3dReader reader;
    EXPECT_TRUE(readModel(reader, writeModel({}, {})));
    EXPECT_TRUE(reader.getMeshes().empty());
    EXPECT_TRUE(reader.getCameras().empty());
}

TEST(Reader3D, StringsEndAtZeroAndKeep254Bytes) {
    struct Case {
        const char* label;
        // Writes the whole field, length prefix included, because the hook takes the place of the
        // writer's own call.
        std::function<void(ByteWriter&)> write;
        std::string expected;
    };
    // The embedded zero needs the explicit length 5, as a std::string built from the bare literal
    // would stop at "bo". In the 300-byte case the reader keeps 254 bytes but still has to step
    // over the other 46.
    const std::vector<Case> cases = {
        {"counted zero", [](ByteWriter& out) { out.str("body", true); }, "body"},
        {"embedded zero", [](ByteWriter& out) { out.str(std::string("bo\0dy", 5)); }, "bo"},
        {"300 bytes", [](ByteWriter& out) { out.str(std::string(300, 'x')); }, std::string(254, 'x')},
        {"empty", [](ByteWriter& out) { out.str(""); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QOR3dReader reader;
        const std::string bytes = writeModel({skinnedTriangle()}, {}, [&](const std::string& field, ByteWriter& out) {
            // Answering false leaves every other field to the writer, so the name is the only
            // thing that differs from a normal file.
            if (field != "meshName") return false;
            c.write(out);
            return true;
        });
        ASSERT_TRUE(readModel(reader, bytes));  // every counted byte consumed: the rest reads in step
        EXPECT_EQ(reader.getMeshes()[0]->name, c.expected);
        EXPECT_EQ(reader.getMeshes()[0]->indices.size(), 3u);
    }
}

// A read is all or nothing: even when the cut falls after a complete first mesh, no record of the
// file may remain in the reader.
TEST(Reader3D, EveryCutShortFileFailsWithoutRecords) {
    CameraDesc camera;
    // Two meshes and a camera put cuts inside every section, and also between finished records.
    const std::string model = writeModel({fullMesh(), skinnedTriangle("second")}, {camera});
    LogBuffer log;
    // Stops one short of the full size, since the complete file would read successfully.
    for (size_t length = 0; length < model.size(); ++length) {
        // A new reader for each length, so the empty lists checked below are the result of this
        // read alone.
        QOR3dReader reader;
        // ASSERT ends the test at the first bad length, and the message names the cut, instead of
        // repeating the failure for the lengths that follow.
        ASSERT_FALSE(readModel(reader, model.substr(0, length))) << "cut at " << length;
        ASSERT_TRUE(reader.getMeshes().empty());
        ASSERT_TRUE(reader.getCameras().empty());
    }
    const std::string animation = writeAnimation({{"root", {sampleMatrix(0.f), sampleMatrix(1.f)}}});
    for (size_t length = 0; length < animation.size(); ++length) {
        QOR3dReader reader;
        ASSERT_FALSE(readAnim(reader, animation.substr(0, length))) << "cut at " << length;
        // A failed animation read leaves a null pointer, not an animation with some of its tracks.
        ASSERT_EQ(reader.getAnimation(), nullptr);
    }
}

TEST(Reader3D, BadCountsAndLengthsFailOrStayBounded) {
    struct Case {
        const char* field;
        int32_t value;
        // False demands a refused read, no meshes and a log message. True asks only for the bound
        // on the mesh count, because data that follows a negative count may be taken for later
        // fields: with textureCount -1 the three texture names are still in the file.
        bool reads;
    };
    // The value 1 << 30 tests the size arithmetic: times the 40 bytes of a vertex's floats it is
    // ten times 2^32, which wraps to 0 in 32 bits and would pass a check made in that width.
    const std::vector<Case> cases = {
        {"meshCount", INT_MAX, false},      {"meshCount", -5, true},        {"textureCount", INT_MAX, false},
        {"textureCount", -1, true},         {"vertexCount", INT_MAX, false}, {"vertexCount", 1 << 30, false},
        {"influenceCount", INT_MAX, false}, {"indexCount", INT_MAX, false},  {"boneCount", INT_MAX, false},
        {"cameraCount", INT_MAX, false},    {"cameraCount", -3, true},       {"meshName", -1, false},
        {"meshName", INT_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        // A new buffer for each case, so the search below cannot match a refusal logged by an
        // earlier one.
        LogBuffer log;
        const std::string bytes = writeModel({fullMesh()}, {}, [&](const std::string& field, ByteWriter& out) {
            if (field != c.field) return false;
            out.i32(c.value);
            return true;
        });
        QOR3dReader reader;
        const bool ok = readModel(reader, bytes);
        if (!c.reads) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(reader.getMeshes().empty());
            EXPECT_NE(log.getContent().find("is refused at byte"), std::string::npos);
        }
        // Negative counts read as none; whatever follows is bounded by the bytes present.
        EXPECT_LE(reader.getMeshes().size(), 1u);
    }
    // These two counts are written by writeAnimation, so they need their own loop. One frame of 48
    // bytes follows, far less than INT_MAX tracks or frames would take.
    for (const char* field : {"trackCount", "frameCount"}) {
        LogBuffer log;
        const std::string bytes =
            writeAnimation({{"root", {sampleMatrix(0.f)}}}, [&](const std::string& name, ByteWriter& out) {
                if (name != field) return false;
                out.i32(INT_MAX);
                return true;
            });
        QOR3dReader reader;
        EXPECT_FALSE(readAnim(reader, bytes)) << field;
    }
}

TEST(Reader3D, VectorsWithOtherComponentCounts) {
    struct Case {
        std::vector<float> components;
        int32_t count;  // written as the count (may disagree with the components)
        bool reads;
        Vector3 expected;
    };
    // With five components the reader keeps three and has to step over the other 8 bytes, or the
    // rotation after them would be read out of step. The count 1 << 30 times 4 bytes is 2^32,
    // which wraps to 0 in 32 bits.
    const std::vector<Case> cases = {
        {{4.f, 5.f, 6.f, 7.f, 8.f}, 5, true, Vector3(4.f, 5.f, 6.f)},  // extra components skipped
        {{4.f}, 1, true, Vector3(4.f, 0.f, 0.f)},                       // the rest keeps the slot
        {{}, 0, true, Vector3(0.f, 0.f, 0.f)},
        {{4.f, 5.f, 6.f}, -1, false, Vector3()},
        {{4.f, 5.f, 6.f}, INT_MAX, false, Vector3()},
        {{4.f, 5.f, 6.f}, 1 << 30, false, Vector3()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        LogBuffer log;
        const std::string bytes = writeModel({skinnedTriangle()}, {}, [&](const std::string& field, ByteWriter& out) {
            if (field != "position") return false;
            // Count and components are written separately because vecN would always make them
            // agree.
            out.i32(c.count);
            for (float f : c.components) out.f32(f);
            return true;
        });
        QOR3dReader reader;
        ASSERT_EQ(readModel(reader, bytes), c.reads);
        // A refused read leaves no meshes, so the element access below would be out of range.
        if (!c.reads) continue;
        EXPECT_EQ(reader.getMeshes()[0]->position, c.expected);
        // The scale lies two vectors after the position, so reading its default proves that the
        // reader consumed exactly the bytes of the odd vector.
        EXPECT_EQ(reader.getMeshes()[0]->scale, Vector3(1.f, 1.f, 1.f));
    }
}

TEST(Reader3D, IndexPastTheVerticesFailsTheRead) {
    MeshDesc mesh = skinnedTriangle();
    // With three vertices the valid indices are 0 to 2, so 3 is the smallest one that must be
    // refused.
    mesh.indices = {0, 1, 3};
    LogBuffer log;
    QOR3dReader reader;
    EXPECT_FALSE(readModel(reader, writeModel({mesh})));
    EXPECT_TRUE(reader.getMeshes().empty());
    EXPECT_NE(log.getContent().find("past its 3 vertices"), std::string::npos);
    // Six indices make two triangles; an index count that is not a multiple of 3 reads the
    // whole triangles only.
    mesh.indices = {0, 1, 2, 2, 1, 0};
    // The reader that has just failed is used again: a failed read must not spoil the next one.
    ASSERT_TRUE(readModel(reader, writeModel({mesh})));
    EXPECT_EQ(reader.getMeshes()[0]->indices.size(), 6u);
}

// A bone id is plain data to the reader. It must not become an array index or a size, or INT_MAX
// would run out of bounds or exhaust memory.
TEST(Reader3D, HugeBoneIdReadsAndStaysARecord) {
    LogBuffer log;
    const std::string bytes = writeModel({skinnedTriangle()}, {}, [](const std::string& field, ByteWriter& out) {
        if (field != "boneId") return false;
        // Runs for both bones, so both carry INT_MAX, while the tip's parentId stays 0 and matches
        // no id in the file.
        out.i32(INT_MAX);
        return true;
    });
    QOR3dReader reader;
    ASSERT_TRUE(readModel(reader, bytes));
    EXPECT_EQ(reader.getMeshes()[0]->skeleton->bones[0].id, INT_MAX);
}

TEST(Reader3D, WrongTagIsReportedAndTheMeshStillReads) {
    MeshDesc mesh = skinnedTriangle();
    // The trailing space is counted in the string's length (11 instead of 10), so the tag is wrong
    // but its bytes are consumed whole and the fields after it stay in step. That is why the read
    // can carry on, unlike after a bad count.
    mesh.tag = "[NEW_MESH] ";
    LogBuffer log;
    QOR3dReader reader;
    ASSERT_TRUE(readModel(reader, writeModel({mesh})));
    EXPECT_NE(log.getContent().find("meshTag == \"[NEW_MESH]\""), std::string::npos);
    EXPECT_EQ(reader.getMeshes()[0]->indices.size(), 3u);
}

TEST(Reader3D, LaterRootBoneWinsAndUnknownParentsStayUnlinked) {
    MeshDesc mesh = skinnedTriangle();
    BoneDesc second;
    second.name = "second root";
    // The parentId keeps its default of -1, which makes this bone a second root, at index 2.
    second.id = 2;
    BoneDesc orphan;
    orphan.name = "orphan";
    orphan.id = 3;
    // No bone has the id 77, so there is nothing to link to.
    orphan.parentId = 77;
    mesh.bones.push_back(second);
    mesh.bones.push_back(orphan);
    QOR3dReader reader;
    ASSERT_TRUE(readModel(reader, writeModel({mesh})));
    const QORSkeleton& skeleton = *reader.getMeshes()[0]->skeleton;
    // The later root replaces the earlier one, so the order of the bones in the file decides:
    // index 2, not 0.
    EXPECT_EQ(skeleton.rootIndex, 2);
    EXPECT_EQ(skeleton.bones[0].parentIndex, -1);
    // The orphan has the same -1 as a root without being the skeleton's root, so use rootIndex to
    // find the root, not a parentIndex of -1.
    EXPECT_EQ(skeleton.bones[3].parentIndex, -1);
}

TEST(Reader3D, ParentNamesMeaningTheRoot) {
    // The reader hands each of these names on unchanged, including the one that merely contains
    // "-none-"; giving them a meaning is left to its caller.
    for (const char* parent : {"", "-none-", "x-none-y"}) {
        MeshDesc mesh = skinnedTriangle();
        mesh.parent = parent;
        QOR3dReader reader;
        ASSERT_TRUE(readModel(reader, writeModel({mesh})));
        EXPECT_EQ(reader.getMeshes()[0]->parentName, parent);  // the loader reads "-none-" as the root
    }
}

TEST(Reader3D, AnimationRoundTripAndReplacement) {
    QOR3dReader reader;
    ASSERT_TRUE(readAnim(reader, writeAnimation({{"root", {sampleMatrix(0.f), sampleMatrix(1.f), sampleMatrix(2.f)}},
                                                 {"tip", {sampleMatrix(3.f), sampleMatrix(4.f), sampleMatrix(5.f)}}})));
    ASSERT_NE(reader.getAnimation(), nullptr);
    ASSERT_EQ(reader.getAnimation()->tracks.size(), 2u);
    EXPECT_EQ(reader.getAnimation()->tracks[1].name, "tip");
    // The last matrix in the file, so a slip anywhere before it would change this value.
    EXPECT_EQ(reader.getAnimation()->tracks[1].frames[2].matrix, sampleMatrix(5.f));

    // Uses the same reader again: the new file replaces the two earlier tracks, leaving one and
    // not three.
    ASSERT_TRUE(readAnim(reader, writeAnimation({{"other", {sampleMatrix(9.f)}}})));
    ASSERT_EQ(reader.getAnimation()->tracks.size(), 1u);
    EXPECT_EQ(reader.getAnimation()->tracks[0].name, "other");
    // A file without tracks leaves no animation and still reads.
    ASSERT_TRUE(readAnim(reader, writeAnimation({})));
    // The earlier animation is dropped as well, so a successful read can still leave a null
    // pointer; callers have to test it before use.
    EXPECT_EQ(reader.getAnimation(), nullptr);
}

TEST(Reader3D, FilesComeThroughTheResourceManager) {
    TempFolder folder;
    writeFile(folder.path() / "Models" / "m.qor", writeModel({skinnedTriangle()}));
    ResourceManager* manager = INSTANCE(ResourceManager);
    // The paths below are relative to this root, so "Models/m.qor" finds the file just written in
    // the temporary folder.
    manager->setRootDirectoryPath(folder.str() + "/");
    {
        QOR3dReader reader;
        EXPECT_TRUE(reader.read("Models/m.qor"));
        EXPECT_EQ(reader.getMeshes().size(), 1u);
        // The texture path stays relative to the root and does not contain the temporary folder.
        EXPECT_EQ(reader.getMeshes()[0]->texturePaths[0], "Models/skin.png");
    }
    {
        LogBuffer log;
        QOR3dReader reader;
        EXPECT_FALSE(reader.read("Models/missing.qor"));
        EXPECT_NE(log.getContent().find("QOR3dReader::read cannot open file at path Models/missing.qor"),
                  std::string::npos);
        EXPECT_FALSE(reader.readAnimation("../outside.anim"));
    }
    // The manager is a singleton, so its root path would otherwise outlast this test and point
    // later ones at the temporary folder. The checks above are EXPECTs, which go on after a
    // failure; a failed ASSERT would return before this line.
    Singleton<ResourceManager>::destroyInstance();
}
