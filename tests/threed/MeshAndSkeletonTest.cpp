// Primitive meshes and normals, skeleton timing and play modes, frame notifications, damaged
// bone ids, CPU skinning, and what drawn 3D objects do with alpha, skeletons and surfaces.
#include <gtest/gtest.h>

#include <climits>

#include "GameObjects/3D/Animation.h"
#include "GameObjects/3D/RenderedObject3D.h"
#include "GameObjects/3D/Skeleton.h"
#include "ThreeDSupport.h"

using namespace QOREngine;
using namespace QORThreeDTest;

namespace {

class MeshTest : public SceneFixture {};

// A skeleton of one root bone driven by a track of n frames whose x translation is the frame
// number, at mode m.
struct OneBoneRig {
    std::shared_ptr<Skeleton> skeleton = std::make_shared<Skeleton>();
    std::shared_ptr<Animation> animation = std::make_shared<Animation>();
    Bone* root = nullptr;

    OneBoneRig(int frames, int mode) {
        root = skeleton->addBone();
        root->m_name = "root";
        root->m_id = 0;
        skeleton->build();
        auto track = std::make_shared<AnimationTrack>();
        track->setName("root");
        for (int i = 0; i < frames; ++i) track->addFrame(Matrix44::translation(Vector3(static_cast<float>(i), 0.f, 0.f)));
        animation->addTrack(track);
        skeleton->setAnimation(animation);
        skeleton->setMode(mode);
    }
    int shown() const { return static_cast<int>(root->m_matrix.m[12]); }
};

// Plays dt = 1 / fps per update and lists the frames shown after each stepping update.
std::vector<int> playFrames(OneBoneRig& rig, int updates) {
    std::vector<int> shown;
    rig.skeleton->play();
    for (int i = 0; i < updates; ++i) {
        const bool playing = rig.skeleton->update(0.04f, false);
        if (!playing) {
            shown.push_back(-1);  // stopped
            break;
        }
        shown.push_back(rig.shown());
    }
    return shown;
}

// Draws nothing; records the alpha it would draw with.
class RecordingObject : public RenderedObject3D {
public:
    void renderMeshes() override { drawnAlphas.push_back(m_color.a); }
    std::vector<float> drawnAlphas;
};

}  // namespace

TEST(Surface3DTest, SphereCounts) {
    struct Case {
        int bands;
        size_t vertices, indices;
        bool built;
    };
    const Case cases[] = {{2, 13, 24, true}, {3, 26, 72, true}, {1, 4, 0, true}, {0, 0, 0, true},
                          {-4, 0, 0, true},  {180, 65339, 6 * 360 * 179, true}, {181, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bands);
        LogBuffer log;
        Surface3D surface;
        EXPECT_EQ(surface.buildSphere(c.bands), c.built);
        EXPECT_EQ(surface.vertices.size(), c.vertices);
        EXPECT_EQ(surface.indices.size(), c.indices);
        if (c.indices) EXPECT_TRUE(surface.isDrawable());
        if (!c.built) EXPECT_NE(log.getContent().find("181 bands"), std::string::npos);
    }
    Surface3D two;
    two.buildSphere(2);
    const Vertex3D& ring1 = two.vertices[8 + 1];
    EXPECT_NEAR(ring1.position[0], 1.f, 1e-6);
    EXPECT_NEAR(ring1.position[1], 0.f, 1e-6);
    EXPECT_NEAR(ring1.position[2], 0.f, 1e-6);
    EXPECT_FLOAT_EQ(ring1.uv[0], 0.75f);
    EXPECT_FLOAT_EQ(ring1.uv[1], 0.5f);
    EXPECT_FLOAT_EQ(two.vertices[0].uv[0], 0.875f);  // (n - 0.5) / n
    // Outward winding: every triangle's cross product points away from the centre.
    Surface3D sphere;
    sphere.buildSphere(6);
    for (size_t t = 0; t < sphere.indices.size(); t += 3) {
        const Vector3 p0 = sphere.vertices[sphere.indices[t]].getPosition();
        const Vector3 p1 = sphere.vertices[sphere.indices[t + 1]].getPosition();
        const Vector3 p2 = sphere.vertices[sphere.indices[t + 2]].getPosition();
        EXPECT_GT((p1 - p0).cross(p2 - p0).dot(p0 + p1 + p2), 0.f) << "triangle " << t / 3;
    }
}

TEST(Surface3DTest, CubeTableWindingAndNormals) {
    Surface3D cube;
    cube.buildCube();
    ASSERT_EQ(cube.vertices.size(), 24u);
    ASSERT_EQ(cube.indices.size(), 36u);
    EXPECT_EQ(cube.vertices[6].getPosition(), Vector3(1.f, 1.f, 1.f));
    EXPECT_EQ(cube.vertices[6].getNormal(), Vector3(1.f, 0.f, 0.f));
    EXPECT_FLOAT_EQ(cube.vertices[6].uv[0], 1.f);
    EXPECT_FLOAT_EQ(cube.vertices[6].uv[1], 1.f);
    for (size_t t = 0; t < 36; t += 3) {
        const Vector3 p0 = cube.vertices[cube.indices[t]].getPosition();
        const Vector3 n = (cube.vertices[cube.indices[t + 1]].getPosition() - p0)
                              .cross(cube.vertices[cube.indices[t + 2]].getPosition() - p0);
        EXPECT_GT(n.dot(p0), 0.f) << "triangle " << t / 3;
        EXPECT_EQ(n.normalized(), cube.vertices[cube.indices[t]].getNormal());
    }
}

TEST(Surface3DTest, NormalsWeighByAreaAndUnusedVerticesStayFinite) {
    Surface3D surface;
    // Two coplanar triangles of different sizes sharing vertex 0, in the plane z = 0 wound
    // towards +z; vertex 4 is used by none.
    surface.setVertex(0, Vector3(0.f, 0.f, 0.f), Vector3(), 0.f, 0.f);
    surface.setVertex(1, Vector3(1.f, 0.f, 0.f), Vector3(), 0.f, 0.f);
    surface.setVertex(2, Vector3(0.f, 1.f, 0.f), Vector3(), 0.f, 0.f);
    surface.setVertex(3, Vector3(-5.f, 0.f, 0.f), Vector3(), 0.f, 0.f);
    surface.setVertex(4, Vector3(9.f, 9.f, 9.f), Vector3(), 0.f, 0.f);
    surface.indices = {0, 1, 2, 0, 2, 3};
    surface.computeNormals();
    EXPECT_EQ(surface.vertices[0].getNormal(), Vector3(0.f, 0.f, 1.f));
    EXPECT_EQ(surface.vertices[3].getNormal(), Vector3(0.f, 0.f, 1.f));
    EXPECT_EQ(surface.vertices[4].getNormal(), Vector3(0.f, 0.f, 1.f));
}

TEST(SkeletonTest, TimingSteppsOneFrameAtMostPerUpdate) {
    OneBoneRig rig(10, 4);
    rig.skeleton->play();
    // The first update initialises (frame 0 shown) and then accumulates time.
    EXPECT_TRUE(rig.skeleton->update(0.02f, false));
    EXPECT_EQ(rig.shown(), 0);
    EXPECT_TRUE(rig.skeleton->update(0.02f, false));  // 0.0001 + 0.04 >= 0.04: steps
    EXPECT_EQ(rig.shown(), 1);
    EXPECT_TRUE(rig.skeleton->update(0.02f, false));
    EXPECT_EQ(rig.shown(), 1);
    EXPECT_TRUE(rig.skeleton->update(0.02f, false));
    EXPECT_EQ(rig.shown(), 2);
    // A long update steps one frame; the surplus is worked off one frame per later update.
    EXPECT_TRUE(rig.skeleton->update(1.f, false));
    EXPECT_EQ(rig.shown(), 3);
    EXPECT_TRUE(rig.skeleton->update(0.f, false));
    EXPECT_EQ(rig.shown(), 4);
}

TEST(SkeletonTest, PlayModes) {
    {
        OneBoneRig rig(3, 4);  // loop
        rig.skeleton->update(0.f, false);
        EXPECT_EQ(playFrames(rig, 7), (std::vector<int>{1, 2, 0, 1, 2, 0, 1}));
    }
    {
        OneBoneRig rig(3, 0);  // once forwards
        rig.skeleton->update(0.f, false);
        EXPECT_EQ(rig.shown(), 0);
        EXPECT_EQ(playFrames(rig, 5), (std::vector<int>{1, 2, -1}));
        EXPECT_EQ(rig.root->m_frameIndex, 0);
        EXPECT_FALSE(rig.skeleton->isPlaying());
        EXPECT_EQ(playFrames(rig, 4), (std::vector<int>{0, 1, 2, -1}));  // played again from 0
    }
    {
        OneBoneRig rig(3, 1);  // once backwards
        rig.skeleton->setFrame(2);
        rig.skeleton->play();
        EXPECT_TRUE(rig.skeleton->update(0.f, false));
        EXPECT_EQ(rig.shown(), 2);
        EXPECT_EQ(playFrames(rig, 4), (std::vector<int>{1, 0, -1}));
        EXPECT_EQ(rig.root->m_frameIndex, 2);
    }
    {
        OneBoneRig rig(4, 4);
        rig.skeleton->setFrame(10);
        EXPECT_EQ(rig.root->m_frameIndex, 4);
    }
}

TEST(SkeletonTest, FrameNotificationsFireForTheFrameAfterTheOneShown) {
    LogBuffer log;
    OneBoneRig rig(3, 4);
    std::vector<int> fired;
    for (int i = 0; i < 3; ++i) rig.skeleton->getFrameNotification(i)->add([&fired](int index) { fired.push_back(index); });
    rig.skeleton->update(0.f, false);  // shows 0, notifies 1
    playFrames(rig, 3);                // shows 1, 2 (index 3: nothing), 0
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(rig.skeleton->getFrameNotification(3), nullptr);
    EXPECT_EQ(rig.skeleton->getFrameNotification(-1), nullptr);
    EXPECT_NE(log.getContent().find("Frame with index 3 does't exist"), std::string::npos);

    Skeleton empty;
    EXPECT_EQ(empty.getFrameNotification(0), nullptr);
    EXPECT_FALSE(empty.update(0.1f, true));
    empty.setFrame(3);
    EXPECT_NE(log.getContent().find("Skeleton::getFrameNotification() m_rootBone == NULL"), std::string::npos);
}

TEST(SkeletonTest, DamagedIdsAndEmptyTracksStayInBounds) {
    LogBuffer log;
    Skeleton skeleton;
    const int32_t ids[] = {0, -1, INT_MAX, 3};
    for (int32_t id : ids) {
        Bone* bone = skeleton.addBone();
        bone->m_id = id;
        bone->m_parentId = id == 0 ? -1 : 0;
        bone->m_name = "bone" + std::to_string(id);
        bone->m_bindMatrix = Matrix44::translation(Vector3(static_cast<float>(id % 100), 0.f, 0.f));
        bone->m_skinningMatrix = bone->m_bindMatrix;
    }
    skeleton.build();
    EXPECT_EQ(skeleton.m_idTable.size(), 4u);  // the largest accepted id is 3
    EXPECT_NE(log.getContent().find("the id 2147483647 outside"), std::string::npos);
    EXPECT_EQ(skeleton.getBoneMatrix(-1), Matrix44());
    EXPECT_EQ(skeleton.getBoneMatrix(INT_MAX), Matrix44());
    EXPECT_EQ(skeleton.getBoneMatrix(2), Matrix44());  // no bone of id 2
    EXPECT_EQ(skeleton.getBoneMatrix(1000), Matrix44());

    // A track without frames leaves the matrix unchanged and stops playback cleanly.
    auto animation = std::make_shared<Animation>();
    auto track = std::make_shared<AnimationTrack>();
    track->setName("bone0");
    animation->addTrack(track);
    skeleton.setAnimation(animation);
    skeleton.play();
    EXPECT_FALSE(skeleton.update(1.f, false));
    EXPECT_FALSE(skeleton.isPlaying());
    EXPECT_EQ(skeleton.getFrameNotification(0), nullptr);
}

TEST_F(MeshTest, SkinningMovesAVertexByTheWeightedBones) {
    auto* object = new RenderedObject3D();
    Surface3D* surface = object->createCube();
    // Vertex 6 half on bone 0 (identity), half on bone 1 (translation by 2 along x); every other
    // vertex has no influence and goes to the origin.
    surface->influenceOffsets.assign(25, 0);
    surface->influences = {{0, 0.5f}, {1, 0.5f}, {77, 1.f}};
    for (size_t v = 7; v < 25; ++v) surface->influenceOffsets[v] = 2;
    surface->influenceOffsets[7] = 2;
    surface->influenceOffsets[24] = 3;  // vertex 23 on bone 77, which does not exist: identity
    for (size_t v = 0; v <= 6; ++v) surface->influenceOffsets[v] = 0;

    object->setSkeleton(QORThreeDTest::twoBoneSkeleton(Vector3(2.f, 0.f, 0.f)));
    object->setFrame(0);  // forces the bones to be recomputed
    object->updateSelf(0.f);
    EXPECT_EQ(surface->vertices[6].getPosition(), Vector3(1.f, 1.f, 1.f));  // stopped: no skinning
    object->play();
    object->updateSelf(0.f);
    EXPECT_EQ(surface->vertices[6].getPosition(), Vector3(2.f, 1.f, 1.f));  // (1, 1, 1) + (1, 0, 0)
    EXPECT_EQ(surface->vertices[0].getPosition(), Vector3());
    EXPECT_EQ(surface->vertices[23].getPosition(), Vector3(1.f, -1.f, 1.f));
}

TEST_F(MeshTest, AChildBoneUnderARotatedParentLandsWhereItsMatricesSay) {
    // Rotations and translations do not commute: a child bone's matrix is its own transform
    // followed by its parent's, so the child's offset turns with the parent.
    auto* object = new RenderedObject3D();
    Surface3D* surface = object->createCube();
    surface->influenceOffsets.assign(25, 1);
    surface->influences = {{1, 1.f}};  // vertex 6 wholly on the child bone; the rest on none
    for (size_t v = 0; v <= 6; ++v) surface->influenceOffsets[v] = 0;
    auto skeleton = std::make_shared<Skeleton>();
    Bone* root = skeleton->addBone();
    root->m_id = 0;
    root->m_ownTransform = true;
    root->m_scale = Vector3(1.f, 1.f, 1.f);
    root->m_rotation = Vector3(0.f, 0.f, 90.f);
    Bone* child = skeleton->addBone();
    child->m_id = 1;
    child->m_parentId = 0;
    child->m_ownTransform = true;
    child->m_scale = Vector3(1.f, 1.f, 1.f);
    child->m_position = Vector3(2.f, 0.f, 0.f);
    skeleton->build();
    object->setSkeleton(skeleton);
    object->setFrame(0);  // forces the bones to be recomputed
    object->play();
    object->updateSelf(0.f);

    Matrix44 turn, shift;
    turn.rotateDeg3D(Vector3(0.f, 0.f, 90.f));
    shift.translate3D(Vector3(2.f, 0.f, 0.f));
    const Vector3 expected = (shift * turn).transformPoint(Vector3(1.f, 1.f, 1.f));
    const Vector3 commuted = (turn * shift).transformPoint(Vector3(1.f, 1.f, 1.f));
    ASSERT_GT((expected - commuted).length(), 1.f);  // the order shows
    const Vector3 skinned = surface->vertices[6].getPosition();
    EXPECT_NEAR(skinned.x, expected.x, 1e-4f);
    EXPECT_NEAR(skinned.y, expected.y, 1e-4f);
    EXPECT_NEAR(skinned.z, expected.z, 1e-4f);
    // The parent's turn alone moves (1, 1, 1) to where the parent's matrix puts it, without the
    // child's offset.
    EXPECT_EQ(skeleton->getBoneMatrix(1), shift * turn);
}

TEST_F(MeshTest, ObjectsShareSurfacesAndSkeletonsSafely) {
    auto* first = new RenderedObject3D();
    auto* second = new RenderedObject3D();
    first->createSphere(4);
    second->addSurface(first->getSurface(0));
    auto skeleton = std::make_shared<Skeleton>();
    skeleton->addBone()->m_id = 0;
    skeleton->build();
    first->setSkeleton(skeleton);
    second->setSkeleton(first->getSharedSkeleton());
    second->setSkeleton(std::make_shared<Skeleton>());  // the replaced one is released, not leaked
    std::weak_ptr<Surface3D> surface = first->getSurface(0);
    first->destroy();
    INSTANCE(EntityManager)->reattach();
    EXPECT_FALSE(surface.expired());
    EXPECT_EQ(second->getSurface(0)->vertices.size(), 2u * 8 + 3 * 9);
    second->destroy();
    INSTANCE(EntityManager)->reattach();
    EXPECT_TRUE(surface.expired());
}

TEST_F(MeshTest, MisuseIsLoggedAndRefused) {
    auto* object = new RenderedObject3D();
    EXPECT_EQ(object->getSurfaceCount(), 0);
    EXPECT_FLOAT_EQ(object->getFPS(), 0.f);
    EXPECT_TRUE(object->isRespondable());
    EXPECT_EQ(object->getColor().a, 1.f);
    object->play();
    EXPECT_TRUE(logged("Sceleton don't set!"));
    EXPECT_EQ(object->getSkeleton(), nullptr);
    EXPECT_EQ(object->getSurface(0), nullptr);
    EXPECT_TRUE(logged("index 0 is outside the 0 surfaces"));
    object->setTexture(nullptr);
    EXPECT_TRUE(logged("setTexture: 'RenderedObject3D' has no surface"));
    object->setSkeleton(std::make_shared<Skeleton>());
    EXPECT_EQ(object->getSkeleton(), nullptr);
    EXPECT_EQ(object->createSphere(200), nullptr);
}

TEST_F(MeshTest, AlphaFollowsTheWorldOpacityAndCutsTheSubtree) {
    auto* parent = new RecordingObject();
    auto* child = new RecordingObject();
    child->attachTo(parent);
    INSTANCE(EntityManager)->reattach();
    parent->setOpacity(0.5f);
    parent->setColor(Colorf(1.f, 1.f, 1.f, 0.5f));
    child->setColor(Colorf(1.f, 1.f, 1.f, 0.5f));
    parent->updateGlobalState(nullptr, 1.f, false);
    parent->render();
    EXPECT_EQ(parent->drawnAlphas, std::vector<float>{0.25f});
    EXPECT_EQ(child->drawnAlphas, std::vector<float>{0.25f});  // 0.5 under the parent's 0.5
    EXPECT_FLOAT_EQ(parent->getColor().a, 0.5f);
    parent->setColor(Colorf(1.f, 1.f, 1.f, 0.02f));
    parent->render();  // 0.01 at most: neither the object nor its children
    EXPECT_EQ(parent->drawnAlphas.size(), 1u);
    EXPECT_EQ(child->drawnAlphas.size(), 1u);
    EXPECT_EQ(child->findParentObject3D(), parent);
    EXPECT_EQ(parent->findParentObject3D(), nullptr);
}
