// The 3D layer drawn under Xvfb: camera projections, lights, a lit cube seen through the
// perspective and the orthographic camera, a vertex skinned by two bones, depth ordering of
// overlapping objects, picking, cameras loaded from a model file, meshes drawn from GPU
// buffers that follow edits, skinning and a new context, and the same pixels whether the 3D
// pass reaches the driver in one run or in many.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "GLFixture.h"
#include "GameObjects/3D/Animation.h"
#include "GameObjects/3D/Camera.h"
#include "GameObjects/3D/Light.h"
#include "GameObjects/3D/Loader3D.h"
#include "GameObjects/3D/RenderedObject3D.h"
#include "GameObjects/3D/Skeleton.h"
#include "ResourceManager/ResourceManager.h"
#include "support/TestSupport.h"
#include "threed/ModelWriter.h"
#include "threed/ThreeDSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class ThreeDSceneTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        INSTANCE(EntityManager);
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
    }
    void TearDown() override {
        EntityManager::destroyInstance();
        GLTest::TearDown();
    }
    // The reference world of 1366 x 768 (the perspective camera's scale factors are then 1).
    void useReferenceWorld() { m_window->setWorld(Vector2<float>(0.f, 0.f), Vector2<float>(1366.f, 768.f)); }

    // A quad of the given half size and colour at z in the object's space.
    static RenderedObject3D* quad(float half, float z, const Colorf& color) {
        auto* object = new RenderedObject3D();
        auto surface = std::make_shared<Surface3D>();
        const Vector3 n(0.f, 0.f, 1.f);
        surface->setVertex(0, Vector3(-half, -half, z), n, 0.f, 0.f);
        surface->setVertex(1, Vector3(half, -half, z), n, 1.f, 0.f);
        surface->setVertex(2, Vector3(half, half, z), n, 1.f, 1.f);
        surface->setVertex(3, Vector3(-half, half, z), n, 0.f, 1.f);
        surface->indices = {0, 1, 2, 0, 2, 3};
        object->addSurface(surface);
        object->setColor(color);
        return object;
    }
    // A directional light shining along -z of the view (from the viewer).
    static Light* frontLight() {
        auto* light = new Light();
        light->setLightType(Light::ELightTypeDirectional);
        light->setPosition(Vector3(0.f, 0.f, 1.f));
        return light;
    }
    // Grey 0.5 lit by global ambient 0.2, the light's ambient 0.2 and its diffuse times n.l.
    static int litGrey(float nDotL) { return static_cast<int>(std::lround(0.5f * (0.4f + nDotL) * 255.f)); }
};

}  // namespace

TEST_F(ThreeDSceneTest, PerspectiveProjectionNumbers) {
    useReferenceWorld();
    auto* camera = new Camera();
    const Matrix44& p = camera->getProjMatrix();
    EXPECT_NEAR(p.m[0], 1.f, 1e-5);
    EXPECT_NEAR(p.m[5], 1366.f / 768.f, 1e-4);
    EXPECT_NEAR(p.m[10], -10000.1f / 9999.9f, 1e-6);
    EXPECT_FLOAT_EQ(p.m[11], -1.f);
    EXPECT_NEAR(p.m[14], -2000.f / 9999.9f, 1e-6);
    EXPECT_FLOAT_EQ(p.m[8], 0.f);
    EXPECT_FLOAT_EQ(p.m[15], 0.f);
    EXPECT_EQ(m_renderSystem->getCurrentCamera(), camera);

    m_window->setWorld(Vector2<float>(0.f, 0.f), Vector2<float>(1024.f, 768.f));
    m_renderSystem->resetViewport();  // as after a window restyle: the camera follows
    EXPECT_NEAR(camera->getProjMatrix().m[0], 1366.f / 1024.f, 1e-5);

    // Orthographic: the world rectangle whatever rectangle is given, y downwards.
    m_window->setWorld(Vector2<float>(-10.f, 0.f), Vector2<float>(200.f, 100.f));
    camera->setOrthoProjection(1.f, 2.f, 3.f, 4.f, -50.f, 50.f);
    EXPECT_TRUE(camera->isOrtho());
    EXPECT_FLOAT_EQ(camera->getZNear(), -50.f);
    const Matrix44 ortho = Camera::orthoMatrix(-10.f, 190.f, 100.f, 0.f, -50.f, 50.f);
    EXPECT_EQ(camera->getProjMatrix(), ortho);
    camera->setFOV(60.f);  // a perspective while the flag stays
    EXPECT_TRUE(camera->isOrtho());
    EXPECT_FLOAT_EQ(camera->getProjMatrix().m[11], -1.f);
    camera->updatePerspectiveProjection();
    EXPECT_EQ(camera->getProjMatrix(), ortho);
    camera->setPerspectiveProjection(90.f, 2.f, 1.f, 10.f);
    EXPECT_FALSE(camera->isOrtho());
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), 2.f);
}

TEST_F(ThreeDSceneTest, CameraAndLightTransformsIgnoreScale) {
    auto* scaled = new Camera();
    auto* plain = new Camera();
    auto* light = new Light();
    auto* plainLight = new Light();
    for (Entity3D* e : std::initializer_list<Entity3D*>{scaled, plain, light, plainLight}) {
        e->setPosition(Vector3(1.f, 2.f, 3.f));
        e->setRotation(Vector3(10.f, 20.f, 30.f));
    }
    scaled->setScale(Vector3(2.f, 2.f, 2.f));
    light->setScale(Vector3(5.f, 5.f, 5.f));
    drawFrame();
    EXPECT_EQ(scaled->getViewMatrix(), plain->getViewMatrix());
    EXPECT_EQ(light->getWorldMatrix(), plainLight->getWorldMatrix());
    const Vector3 origin = plain->getViewMatrix().transformPoint(Vector3(1.f, 2.f, 3.f));
    EXPECT_NEAR(origin.length(), 0.f, 1e-5);  // the camera's own position is the view's origin

    EXPECT_EQ(light->getLightType(), Light::ELightTypePoint);
    EXPECT_EQ(light->getDiffuseColor(), Colorf(1.f, 1.f, 1.f, 1.f));
    EXPECT_EQ(light->getSpecularColor(), Colorf(1.f, 1.f, 1.f, 1.f));
    EXPECT_EQ(light->getAmbientColor(), Colorf(0.2f, 0.2f, 0.2f, 1.f));
}

TEST_F(ThreeDSceneTest, LitCubeThroughThePerspectiveCamera) {
    useReferenceWorld();
    auto* camera = new Camera();
    camera->setPosition(Vector3(0.f, 0.f, 5.f));
    frontLight();
    auto* cube = new RenderedObject3D();
    cube->createCube();
    cube->setColor(Colorf(0.5f, 0.5f, 0.5f, 1.f));
    cube->setRotation(Vector3(0.f, 30.f, 0.f));
    drawFrame();
    // The front face turned 30 degrees (n.l = 0.866) lies right of the centre, the left face
    // (n.l = 0.5) left of it; the projection maps x / -z to the window's width.
    auto column = [](float x, float z) { return static_cast<int>((x / (5.f - z) + 1.f) * 0.5f * kWidth); };
    EXPECT_PIXEL(column(0.5f, 0.866f), 48, litGrey(0.866f), litGrey(0.866f), litGrey(0.866f));
    EXPECT_PIXEL(column(-0.866f, 0.5f), 48, litGrey(0.5f), litGrey(0.5f), litGrey(0.5f));
    EXPECT_PIXEL(5, 48, 0, 0, 0);
    EXPECT_PIXEL(64, 5, 0, 0, 0);
}

TEST_F(ThreeDSceneTest, LitCubeThroughTheOrthographicCamera) {
    auto* camera = new Camera();
    camera->setOrthoProjection(0.f, 0.f, 0.f, 0.f, -100.f, 100.f);  // one world unit = one pixel
    frontLight();
    auto* cube = new RenderedObject3D();
    cube->createCube();
    cube->setColor(Colorf(0.5f, 0.5f, 0.5f, 1.f));
    cube->setPosition(Vector3(64.f, 48.f, 0.f));
    cube->setScale(Vector3(20.f, 20.f, 20.f));
    drawFrame();
    EXPECT_PIXEL(64, 48, litGrey(1.f), litGrey(1.f), litGrey(1.f));
    EXPECT_PIXEL(46, 30, litGrey(1.f), litGrey(1.f), litGrey(1.f));
    EXPECT_PIXEL(40, 48, 0, 0, 0);
    EXPECT_PIXEL(64, 72, 0, 0, 0);

    // Turned 30 degrees about y, then half round z (the orthographic flip): the front face
    // moves left of the centre and the left face shows on the right.
    cube->setRotation(Vector3(0.f, 30.f, 0.f));
    drawFrame();
    EXPECT_PIXEL(64 - 10, 48, litGrey(0.866f), litGrey(0.866f), litGrey(0.866f));
    EXPECT_PIXEL(64 + 17, 48, litGrey(0.5f), litGrey(0.5f), litGrey(0.5f));
}

TEST_F(ThreeDSceneTest, VertexSkinnedByTwoBonesMovesHalfway) {
    auto* camera = new Camera();
    camera->setOrthoProjection(0.f, 0.f, 0.f, 0.f, -100.f, 100.f);
    RenderedObject3D* object = quad(10.f, 0.f, Colorf(0.f, 1.f, 0.f, 1.f));
    object->setPosition(Vector3(64.f, 48.f, 0.f));
    Surface3D& surface = *object->getSurface(0);
    surface.influenceOffsets = {0, 2, 4, 6, 8};
    for (int v = 0; v < 4; ++v) {
        surface.influences.push_back({0, 0.5f});
        surface.influences.push_back({1, 0.5f});
    }
    object->setSkeleton(QORThreeDTest::twoBoneSkeleton(Vector3(40.f, 0.f, 0.f)));
    drawFrame();
    EXPECT_PIXEL(64, 48, 0, 255, 0);
    EXPECT_PIXEL(40, 48, 0, 0, 0);
    object->play();
    object->update(0.f);
    drawFrame();
    // 20 units along the object's x, which the orthographic half turn points to the left.
    EXPECT_PIXEL(40, 48, 0, 255, 0);
    EXPECT_PIXEL(70, 48, 0, 0, 0);
}

TEST_F(ThreeDSceneTest, NearerObjectCoversTheFartherWhateverTheOrder) {
    auto* camera = new Camera();
    camera->setOrthoProjection(0.f, 0.f, 0.f, 0.f, -100.f, 100.f);
    RenderedObject3D* red = quad(20.f, 10.f, Colorf(1.f, 0.f, 0.f, 1.f));
    RenderedObject3D* blue = quad(20.f, -10.f, Colorf(0.f, 0.f, 1.f, 1.f));
    red->setPosition(Vector3(54.f, 48.f, 0.f));
    blue->setPosition(Vector3(74.f, 48.f, 0.f));
    drawFrame();  // red (nearer) is drawn first
    EXPECT_PIXEL(64, 48, 255, 0, 0);
    EXPECT_PIXEL(40, 48, 255, 0, 0);
    EXPECT_PIXEL(88, 48, 0, 0, 255);
    red->setZ(-30.f);
    drawFrame();
    EXPECT_PIXEL(64, 48, 0, 0, 255);
}

TEST_F(ThreeDSceneTest, PickFindsTheFrontFacePoint) {
    useReferenceWorld();
    auto* cube = new RenderedObject3D();
    cube->createCube();
    RenderedObject3D* detached = quad(1.f, 0.f, Colorf(1.f, 1.f, 1.f, 1.f));
    Vector3 hit;
    EXPECT_FALSE(detached->pick(Vector2<float>(683.f, 384.f), &hit));  // no camera yet
    detached->destroy();
    auto* camera = new Camera();
    camera->setPosition(Vector3(0.f, 0.f, 5.f));
    drawFrame();
    ASSERT_TRUE(cube->pick(Vector2<float>(683.f, 384.f), &hit));
    EXPECT_NEAR(hit.x, 0.f, 1e-4);
    EXPECT_NEAR(hit.y, 0.f, 1e-4);
    EXPECT_NEAR(hit.z, 1.f, 1e-4);
    // Through the hit test, as a click reaches it: the pick position is stored.
    InputResponder* found = INSTANCE(EntityManager)->findResponderAt(Vector2<float>(683.f + 68.3f, 384.f), nullptr);
    EXPECT_EQ(found, cube);
    EXPECT_NEAR(cube->getPickPosition().x, 0.4f, 1e-3);  // x / (5 - 1) = 0.1 of the half width
    EXPECT_NEAR(cube->getPickPosition().z, 1.f, 1e-4);
    // A miss leaves it.
    EXPECT_NE(INSTANCE(EntityManager)->findResponderAt(Vector2<float>(20.f, 20.f), nullptr), cube);
    EXPECT_NEAR(cube->getPickPosition().x, 0.4f, 1e-3);
    // A degenerate transform answers no hit.
    cube->setScale(Vector3(0.f, 0.f, 0.f));
    drawFrame();
    EXPECT_FALSE(cube->pick(Vector2<float>(683.f, 384.f), &hit));
}

TEST_F(ThreeDSceneTest, LoadedCamerasBecomeCurrentInFileOrder) {
    TempFolder folder;
    CameraDesc first, second;
    first.name = "first";
    second.name = "second";
    second.rotation[0] = 1.5707964f;
    writeFile(folder.path() / "m.qor", writeModel({skinnedTriangle("body")}, {first, second}));
    INSTANCE(ResourceManager)->setRootDirectoryPath(folder.str() + "/");
    Loader3D loader;
    RenderedObject3D* root = loader.load("m.qor");
    Camera* current = m_renderSystem->getCurrentCamera();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getName(), "second");
    EXPECT_NEAR(current->getFOV(), 90.f, 1e-4);
    EXPECT_NEAR(current->getRotation().x, 0.f, 1e-4);
    drawFrame();
    EXPECT_EQ(current->getParent(), root);
    Singleton<ResourceManager>::destroyInstance();
}

TEST_F(ThreeDSceneTest, MeshBuffersFollowEditsAndSkinningBetweenFrames) {
    auto* camera = new Camera();
    camera->setOrthoProjection(0.f, 0.f, 0.f, 0.f, -100.f, 100.f);
    RenderedObject3D* object = quad(10.f, 0.f, Colorf(0.f, 1.f, 0.f, 1.f));
    object->setPosition(Vector3(64.f, 48.f, 0.f));
    drawFrame();
    EXPECT_PIXEL(64, 48, 0, 255, 0);
    EXPECT_PIXEL(57, 48, 0, 255, 0);
    EXPECT_PIXEL(71, 48, 0, 255, 0);
    int uploads = m_renderSystem->getMeshUploadCount();
    drawFrame();  // nothing changed: the buffer is drawn as it is
    EXPECT_EQ(m_renderSystem->getMeshUploadCount(), uploads);
    EXPECT_PIXEL(57, 48, 0, 255, 0);

    // The vertices edited in place: the quad shrinks to 6 x 6.
    Surface3D& surface = *object->getSurface(0);
    const Vector3 n(0.f, 0.f, 1.f);
    surface.setVertex(0, Vector3(-3.f, -3.f, 0.f), n, 0.f, 0.f);
    surface.setVertex(1, Vector3(3.f, -3.f, 0.f), n, 1.f, 0.f);
    surface.setVertex(2, Vector3(3.f, 3.f, 0.f), n, 1.f, 1.f);
    surface.setVertex(3, Vector3(-3.f, 3.f, 0.f), n, 0.f, 1.f);
    drawFrame();
    EXPECT_EQ(m_renderSystem->getMeshUploadCount(), uploads + 1);
    EXPECT_PIXEL(64, 48, 0, 255, 0);
    EXPECT_PIXEL(57, 48, 0, 0, 0);
    EXPECT_PIXEL(71, 48, 0, 0, 0);

    // Skinned: the skeleton moves every vertex halfway to the second bone, frame after frame.
    surface.influenceOffsets = {0, 2, 4, 6, 8};
    for (int v = 0; v < 4; ++v) {
        surface.influences.push_back({0, 0.5f});
        surface.influences.push_back({1, 0.5f});
    }
    object->setSkeleton(QORThreeDTest::twoBoneSkeleton(Vector3(40.f, 0.f, 0.f)));
    uploads = m_renderSystem->getMeshUploadCount();
    object->play();
    object->update(0.f);
    drawFrame();
    EXPECT_GT(m_renderSystem->getMeshUploadCount(), uploads);
    EXPECT_PIXEL(44, 48, 0, 255, 0);
    EXPECT_PIXEL(64, 48, 0, 0, 0);
}

TEST_F(ThreeDSceneTest, MeshIsDrawnAgainInANewContext) {
    auto* camera = new Camera();
    camera->setOrthoProjection(0.f, 0.f, 0.f, 0.f, -100.f, 100.f);
    RenderedObject3D* object = quad(10.f, 0.f, Colorf(0.f, 0.f, 1.f, 1.f));
    object->setPosition(Vector3(64.f, 48.f, 0.f));
    RenderedObject3D* gone = quad(4.f, 0.f, Colorf(1.f, 0.f, 0.f, 1.f));
    gone->setPosition(Vector3(20.f, 20.f, 0.f));
    drawFrame();
    EXPECT_PIXEL(64, 48, 0, 0, 255);
    EXPECT_PIXEL(20, 20, 255, 0, 0);

    // A new context sharing nothing with the old one, as a screen-mode change makes it.
    ASSERT_TRUE(switchToFreshContext());
    INSTANCE(ResourceManager)->reloadRenderingResources();
    // A mesh of the old context goes away: its names are not deleted in the new one.
    INSTANCE(EntityManager)->destroyEntity(gone);
    drawFrame();
    EXPECT_PIXEL(64, 48, 0, 0, 255);
    EXPECT_PIXEL(20, 20, 0, 0, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    restoreContext();
    drawFrame();
    EXPECT_PIXEL(64, 48, 0, 0, 255);
    ResourceManager::destroyInstance();
}

TEST_F(ThreeDSceneTest, TrianglesHandedOverInRunsDrawTheSamePixels) {
    // Lit spheres overlapping in depth, one half transparent (its blending depends on what was
    // drawn before it) and one skinned to a new pose every frame (its buffer uploaded again):
    // drawn with the whole pass in one run and with a run handed over after every surface, the
    // frames are the same to the bit, frame after frame.
    useReferenceWorld();
    auto* camera = new Camera();
    camera->setPosition(Vector3(0.f, 0.f, 5.f));
    frontLight();
    const Colorf colours[] = {Colorf(1.f, 0.f, 0.f, 1.f), Colorf(0.f, 1.f, 0.f, 1.f), Colorf(0.2f, 0.4f, 1.f, 0.5f),
                              Colorf(1.f, 1.f, 0.f, 1.f)};
    for (int i = 0; i < 4; ++i) {
        auto* sphere = new RenderedObject3D();
        ASSERT_NE(sphere->createSphere(24), nullptr);
        sphere->setColor(colours[i]);
        sphere->setPosition(Vector3(-1.5f + static_cast<float>(i), 0.3f * static_cast<float>(i % 2), -0.4f * i));
        sphere->setRotation(Vector3(20.f * static_cast<float>(i), 35.f, 0.f));
    }
    // The skinned sphere: every vertex on the root bone, whose track moves it along x and y.
    auto* skinned = new RenderedObject3D();
    Surface3D* surface = skinned->createSphere(24);
    ASSERT_NE(surface, nullptr);
    skinned->setColor(Colorf(1.f, 0.5f, 1.f, 1.f));
    skinned->setScale(Vector3(0.6f, 0.6f, 0.6f));
    surface->influenceOffsets.resize(surface->vertices.size() + 1);
    for (size_t v = 0; v <= surface->vertices.size(); ++v) surface->influenceOffsets[v] = static_cast<uint32_t>(v);
    surface->influences.assign(surface->vertices.size(), BoneInfluence{0, 1.f});
    auto skeleton = std::make_shared<Skeleton>();
    Bone* root = skeleton->addBone();
    root->m_id = 0;
    root->m_name = "root";
    skeleton->build();
    auto track = std::make_shared<AnimationTrack>();
    track->setName("root");
    for (int f = 0; f < 3; ++f)
        track->addFrame(Matrix44::translation(Vector3(-2.f + 1.7f * static_cast<float>(f), 0.5f * f - 0.5f, 0.7f)));
    auto animation = std::make_shared<Animation>();
    animation->addTrack(track);
    skeleton->setAnimation(animation);
    skinned->setSkeleton(skeleton);
    skinned->setMode(4);
    skinned->play();

    std::vector<std::vector<uint8_t>> poses;
    for (int frame = 0; frame < 3; ++frame) {
        skinned->update(0.05f);  // one key frame further
        m_renderSystem->set3DRunTriangles(0);
        const int runs = m_renderSystem->get3DRunCount();
        drawFrame();
        const std::vector<uint8_t> whole = readWindow();
        EXPECT_EQ(m_renderSystem->get3DRunCount(), runs);
        m_renderSystem->set3DRunTriangles(1);
        drawFrame();
        EXPECT_EQ(m_renderSystem->get3DRunCount(), runs + 5);
        EXPECT_TRUE(readWindow() == whole) << "frame " << frame;
        poses.push_back(whole);
    }
    EXPECT_FALSE(poses[0] == poses[1]);
    EXPECT_FALSE(poses[1] == poses[2]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
