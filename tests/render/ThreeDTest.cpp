// What the renderer needs of the 3D layer: the light list, the current camera and a mesh drawn
// by the 3D pass, then the switch back to 2D.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "Core/Entity/EntityManager.h"
#include "GLFixture.h"
#include "GameObjects/3D/Camera.h"
#include "GameObjects/3D/Light.h"
#include "GameObjects/3D/RenderedObject3D.h"
#include "GameObjects/RenderedObject.h"
#include "Render/Surface.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class ThreeDTest : public GLTest {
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
};

}  // namespace

TEST_F(ThreeDTest, NinthLightIsRefusedAndDestroyedOnce) {
    std::vector<Light*> lights;
    for (int i = 0; i < 8; ++i) lights.push_back(new Light());
    EXPECT_EQ(m_renderSystem->getLights().size(), 8u);
    Light* ninth = new Light();
    EXPECT_EQ(m_renderSystem->getLights().size(), 8u);
    EXPECT_TRUE(ninth->willBeDestroyed());
    // Refused again while its destruction is pending: not handed over a second time.
    m_renderSystem->addLight(ninth);
    EXPECT_EQ(m_renderSystem->getLights().size(), 8u);
    INSTANCE(EntityManager)->reattach();  // the ninth light goes; its removal finds nothing
    EXPECT_EQ(m_renderSystem->getLights().size(), 8u);

    // An unknown light leaves the list as it was; a destroyed light leaves it.
    m_renderSystem->removeLight(reinterpret_cast<Light*>(0x10));
    EXPECT_EQ(m_renderSystem->getLights().size(), 8u);
    lights[3]->destroy();
    INSTANCE(EntityManager)->reattach();
    EXPECT_EQ(m_renderSystem->getLights().size(), 7u);
    EXPECT_EQ(lights[0]->getParent(), INSTANCE(EntityManager)->getGuiRoot());
}

TEST_F(ThreeDTest, DestroyedCurrentCameraLeavesNoCamera) {
    Camera* first = new Camera();
    EXPECT_EQ(m_renderSystem->getCurrentCamera(), first);
    Camera* second = new Camera();
    EXPECT_EQ(m_renderSystem->getCurrentCamera(), second);
    first->destroy();
    INSTANCE(EntityManager)->reattach();
    EXPECT_EQ(m_renderSystem->getCurrentCamera(), second);
    second->destroy();
    INSTANCE(EntityManager)->reattach();
    EXPECT_EQ(m_renderSystem->getCurrentCamera(), nullptr);
}

TEST_F(ThreeDTest, MeshIsDrawnThenTwoDimensionsComeBack) {
    Camera* camera = new Camera();
    // An orthographic camera over the window's pixels: x right, y up, z towards the viewer.
    camera->m_projectionMatrix = m_renderSystem->makeOrthoMatrix(0.f, 128.f, 0.f, 96.f, -10.f, 10.f);
    RenderedObject3D* object = new RenderedObject3D();
    object->m_color = Colorf(0.f, 1.f, 0.f, 1.f);
    Surface3D mesh;
    const Vector3 normal(0.f, 0.f, 1.f);
    mesh.setVertex(0, Vector3(10.f, 10.f, 0.f), normal, 0.f, 0.f);
    mesh.setVertex(1, Vector3(60.f, 10.f, 0.f), normal, 1.f, 0.f);
    mesh.setVertex(2, Vector3(10.f, 60.f, 0.f), normal, 0.f, 1.f);
    mesh.indices = {0, 1, 2};
    object->m_surfaces.push_back(std::make_shared<Surface3D>(mesh));
    Surface3D broken = mesh;
    broken.indices = {0, 1, 200};  // beyond the vertices: skipped
    object->m_surfaces.push_back(std::make_shared<Surface3D>(broken));

    RenderedObject* flat = new RenderedObject();
    flat->getSurface(0)->setVertices({{100.f, 0.f}, {100.f, 10.f}, {110.f, 10.f}, {110.f, 0.f}});
    flat->getSurface(0)->setTexCoords({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}});
    flat->setColor(Colorf(1.f, 0.f, 0.f, 1.f));
    flat->updateWorldMatrix(nullptr);

    m_renderSystem->beginFrame();
    m_renderSystem->render3D(object);
    m_renderSystem->render(flat);  // back to the 2D state and projection
    m_renderSystem->endFrame();
    // Window y grows downwards in readPixel; the camera's y grows upwards.
    EXPECT_PIXEL(20, 96 - 20, 0, 255, 0);
    EXPECT_PIXEL(55, 96 - 55, 0, 0, 0);
    EXPECT_PIXEL(105, 5, 255, 0, 0);
    GLboolean depth = GL_TRUE;
    glGetBooleanv(GL_DEPTH_TEST, &depth);
    EXPECT_EQ(depth, GL_FALSE);
    delete flat;
}
