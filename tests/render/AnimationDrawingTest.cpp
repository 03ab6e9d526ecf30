// Animated objects drawn in a real window at a fixed time step: a key-framed sprite and one
// frame of a particle emitter, read back pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Entity/Effectors/AnimationEffector.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GLFixture.h"
#include "GameObjects/Composition/CompositionSequence.h"
#include "GameObjects/Particle/ParticleEntity.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/BitmapSave.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;

namespace {

class AnimationDrawingTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        INSTANCE(EntityManager);
        INSTANCE(ResourceManager)->setRootDirectoryPath(m_folder.str() + "/");
        m_renderSystem->setClearColor(Colorf(0.f, 0.f, 0.f, 1.f));
        // An 8 x 8 white square.
        std::vector<uint8_t> pixels(8 * 8 * 4, 255);
        ASSERT_TRUE(BitmapSave_PNG(pixels.data(), Vector2<int>(8, 8), (m_folder.path() / "white.png").string()));
    }
    void TearDown() override {
        EntityManager::destroyInstance();
        ResourceManager::destroyInstance();
        GLTest::TearDown();
    }
    // One game frame: the tree update, then the drawing.
    void step(float dt) {
        INSTANCE(EntityManager)->update(dt);
        drawFrame();
    }
    TempFolder m_folder;
};

}  // namespace

TEST_F(AnimationDrawingTest, KeyFramedSpriteIsDrawnWhereItsKeysPutIt) {
    SpriteEntity* sprite = CreateSpriteEntityInstant("white.png");
    sprite->setColor(Colorf(1.f, 0.f, 0.f, 1.f));
    sprite->attachTo(INSTANCE(EntityManager)->getRoot());
    AnimationEffector* effector = CreateAnimationEffector();
    effector->attachTo(sprite);
    effector->setKey(1, 0.f, 20.f);
    effector->setKey(1, 1.f, 100.f);
    effector->setKey(2, 0.f, 48.f);
    effector->setKey(5, 0.f, 1.f);
    effector->setKey(5, 1.f, 3.f);
    effector->setKey(4, 0.f, 1.f);
    effector->setKey(4, 1.f, 0.f);
    effector->play();
    step(0.f);
    EXPECT_PIXEL(20, 48, 255, 0, 0);
    step(0.5f);  // x 60, scale 2 (a 16 x 16 square), half opacity
    EXPECT_PIXEL(60, 48, 128, 0, 0);
    EXPECT_PIXEL(66, 54, 128, 0, 0);
    EXPECT_PIXEL(70, 48, 0, 0, 0);
    EXPECT_PIXEL(20, 48, 0, 0, 0);
}

TEST_F(AnimationDrawingTest, OneParticleFrameAtAFixedStep) {
    ParticleSystemInfo info;
    info.emission = 2;
    info.lifetime = -1.f;
    info.particleLifeMin = info.particleLifeMax = 10.f;
    info.speedMin = info.speedMax = 20.f;  // straight up (direction 0, spread 0)
    info.sizeStart = info.sizeEnd = 0.5f;  // 4 x 4 squares
    info.colorStart = info.colorEnd = Colorf(0.f, 1.f, 0.f, 1.f);
    ParticleEntity* emitter = CreateParticleEntity();
    emitter->setRandomSource([]() { return 0u; });
    emitter->setTextureInstant("white.png");
    emitter->setParticleInfo(info);
    emitter->setGenerateAreaSize(0.f, 0.f);
    emitter->setPosition(Vector2<float>(64.f, 60.f));
    emitter->setOpacity(0.5f);  // the emitter's colour does not fade its particles
    emitter->attachTo(INSTANCE(EntityManager)->getRoot());
    step(0.f);
    emitter->fire();
    step(0.5f);  // one particle born at the emitter
    EXPECT_PIXEL(64, 60, 0, 255, 0);
    step(0.5f);  // it rose 10 units; a second one is born
    EXPECT_PIXEL(64, 50, 0, 255, 0);
    EXPECT_PIXEL(64, 60, 0, 255, 0);
    EXPECT_PIXEL(64, 55, 0, 0, 0);
    EXPECT_PIXEL(68, 50, 0, 0, 0);
    emitter->setPosition(Vector2<float>(20.f, 60.f));
    step(0.5f);  // the born ones stay where they were emitted
    EXPECT_PIXEL(64, 40, 0, 255, 0);
    EXPECT_PIXEL(64, 50, 0, 255, 0);
    EXPECT_PIXEL(20, 60, 0, 255, 0);
    emitter->stopParticle(true);
    step(0.f);
    EXPECT_PIXEL(64, 40, 0, 0, 0);
}

TEST_F(AnimationDrawingTest, CompositionIsClippedToItsBox) {
    // A 40 x 20 box with its hot spot in the middle, at (64, 48) scaled 2: clipped to
    // (24, 28)-(104, 68). The element is a white square scaled to 96 x 96 around the same point.
    CompositionSequence* sequence = CreateCompositionSequence();
    sequence->setBoundingBox(Rectangle<float>(Vector2<float>(0.f, 0.f), Vector2<float>(0.f, 20.f),
                                              Vector2<float>(40.f, 20.f), Vector2<float>(40.f, 0.f)));
    sequence->setHotSpot(Vector2<float>(20.f, 10.f));
    sequence->setPosition(Vector2<float>(64.f, 48.f));
    sequence->setScale(Vector2<float>(2.f, 2.f));
    sequence->setDuration(1.f);
    sequence->attachTo(INSTANCE(EntityManager)->getRoot());
    CompositionElement* square = CreateCompositionElement("white.png");
    square->setTextureInstant("white.png");  // no loader frame in this test
    square->setParentElement(sequence);
    square->setPosition(Vector2<float>(20.f, 10.f));  // the box's centre, from its left-top corner
    square->getEffector()->setKey(5, 0.f, 6.f);
    square->getEffector()->setKey(4, 0.f, 1.f);
    square->getEffector()->setKey(4, 1.f, 0.f);
    sequence->addElement(square);
    sequence->play();
    step(0.f);
    EXPECT_PIXEL(64, 48, 255, 255, 255);
    EXPECT_PIXEL(26, 30, 255, 255, 255);
    EXPECT_PIXEL(101, 65, 255, 255, 255);
    EXPECT_PIXEL(64, 26, 0, 0, 0);  // above the box, inside the square
    EXPECT_PIXEL(64, 70, 0, 0, 0);
    EXPECT_PIXEL(21, 48, 0, 0, 0);
    EXPECT_PIXEL(107, 48, 0, 0, 0);
    step(0.5f);  // the element's keys: half faded
    EXPECT_PIXEL(64, 48, 128, 128, 128);
}

TEST_F(AnimationDrawingTest, SequenceReachedThroughItsOwnElementIsPlacedAndDrawnOnceAFrame) {
    // The sequence stands under its own element (or under that element's child): placing or
    // drawing the element reaches the sequence again, which is not walked a second time.
    for (const bool underChild : {false, true}) {
        SCOPED_TRACE(underChild ? "under a child of its element" : "under its own element");
        CompositionElement* square = CreateCompositionElement("white.png");
        square->setTextureInstant("white.png");
        square->setPosition(Vector2<float>(60.f, 40.f));
        square->attachTo(INSTANCE(EntityManager)->getRoot());
        Entity* holder = square;
        if (underChild) {
            holder = new Entity();
            holder->attachTo(square);
        }
        CompositionSequence* sequence = CreateCompositionSequence();
        sequence->setDuration(10.f);
        sequence->addElement(square);
        sequence->attachTo(holder);
        sequence->play();
        LogBuffer log;
        step(0.25f);
        step(0.25f);
        EXPECT_PIXEL(63, 43, 255, 255, 255);
        EXPECT_PIXEL(70, 43, 0, 0, 0);
        EXPECT_FLOAT_EQ(0.5f, sequence->getCurrentTime());
        const std::string rows = log.getContent();
        const std::string loop = "is reached again through its own elements";
        const size_t first = rows.find(loop);
        EXPECT_NE(std::string::npos, first) << rows;
        EXPECT_EQ(std::string::npos, rows.find(loop, first + 1)) << rows;
        square->destroy();
        step(0.f);
    }
}
