// Particle emitters: record decoding and refusal, emission with its residue, integration
// against hand-computed values, the pool limit, emitter lifetime and stopping, and birth
// matrices that keep particles where they were emitted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "GameObjects/Particle/ParticleEntity.h"
#include "ResourceManager/ResourceManager.h"
#include "scene/SceneTestSupport.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORSceneTest;

namespace {

// A record whose random draws all give the low end (a fixed source of 0).
ParticleSystemInfo plainInfo() {
    // Each min/max pair holds one value, so lives and speeds come out the same whatever the random
    // source gives. The lifetime of -1 makes fire() start an endless emitter.
    ParticleSystemInfo info;
    info.emission = 100;
    info.lifetime = -1.0f;
    info.particleLifeMin = info.particleLifeMax = 10.0f;
    info.speedMin = info.speedMax = 10.0f;
    info.sizeStart = info.sizeEnd = 1.0f;
    info.colorStart = info.colorEnd = Colorf(1.0f, 1.0f, 1.0f, 1.0f);
    return info;
}

// Returns the encoded record as a string, the form the file writer takes and the put functions
// below can patch in place.
std::string bytesOf(const ParticleSystemInfo& info) {
    const auto bytes = info.encode();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Overwrites four bytes at offset with the float's bit pattern, low byte first on a host of either
// byte order. The offset is not checked: offset + 4 must not pass the end of bytes.
void putFloat(std::string& bytes, size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // The cast keeps the low eight bits of each shifted value: 5.0f is 0x40A00000, stored as 00 00
    // A0 40.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(bits >> (8 * i));
}

// Same layout and precondition as putFloat. The value is made unsigned before shifting, so a
// negative count is stored as its two's complement bytes: -5 becomes FB FF FF FF.
void putInt(std::string& bytes, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

// Gives each test a resource root in a temporary folder of its own, and emitters whose random
// draws the test decides.
class ParticleTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        INSTANCE(ResourceManager)->setRootDirectoryPath(m_folder.str() + "/");
    }
    void TearDown() override {
        SceneTest::TearDown();
        // Dropping the singleton keeps this test's root path, which points into a temporary
        // folder, from reaching the next test.
        ResourceManager::destroyInstance();
    }
    // Makes an emitter with a constant random source; the default of 0 puts every random value at
    // its minimum. Nothing is emitted until the test calls fire().
    ParticleEntity* emitter(const ParticleSystemInfo& info, uint32_t randomValue = 0) {
        ParticleEntity* p = CreateParticleEntity();
        // Captured by value, because the emitter calls the lambda after this function has
        // returned.
        p->setRandomSource([randomValue]() { return randomValue; });
        p->setParticleInfo(info);
        return p;
    }
    QORTest::TempFolder m_folder;
};

}  // namespace

TEST_F(ParticleTest, RecordsRoundTripThroughTheirByteLayout) {
    ParticleSystemInfo info = plainInfo();
    info.direction = 0.5f;
    info.relative = true;
    // These components are exact in binary, so the decoded record can be compared without a
    // tolerance.
    info.colorEnd = Colorf(0.25f, 0.5f, 0.75f, 0.0f);
    info.alphaVar = 0.5f;
    const std::string bytes = bytesOf(info);
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 100);  // emission, little-endian int32 at 4
    EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 1);   // relative flag
    ParticleSystemInfo back;
    std::string error;
    ASSERT_TRUE(ParticleSystemInfo::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back,
                                           &error, nullptr))
        << error;
    EXPECT_EQ(back.emission, 100);
    EXPECT_EQ(back.direction, 0.5f);
    EXPECT_TRUE(back.relative);
    EXPECT_EQ(back.colorEnd, Colorf(0.25f, 0.5f, 0.75f, 0.0f));
    EXPECT_EQ(back.alphaVar, 0.5f);
    EXPECT_EQ(back.lifetime, -1.0f);
}

// Two outcomes are told apart: a record that is too short or holds a number that is not finite is
// refused, while a finite number out of range is clamped and the record still loads. Either way
// the log must say what happened.
TEST_F(ParticleTest, MalformedRecordFilesAreRefusedOrClamped) {
    const std::string good = bytesOf(plainInfo());
    std::string nanSpeed = good, infColour = good, hugeCount = good, negativeCount = good, badLife = good;
    // The offsets here are byte positions in the 128-byte record: 4 emission, 12 and 16 the
    // particle life bounds, 32 the minimum speed, 72 the size variation, 108 a component of the
    // end colour. A change of layout has to be followed here.
    putFloat(nanSpeed, 32, std::numeric_limits<float>::quiet_NaN());
    putFloat(infColour, 108, std::numeric_limits<float>::infinity());
    putInt(hugeCount, 4, 2147483647);
    putInt(negativeCount, 4, -5);
    putFloat(badLife, 12, -3.0f);
    putFloat(badLife, 16, 1e30f);
    // Sizes growing from 1 to 3: a variation outside 0..1 would start particles outside that range.
    ParticleSystemInfo growing = plainInfo();
    growing.sizeEnd = 3.0f;
    // Both strings are copied before either is patched, so each differs from the growing record in
    // the size variation alone.
    std::string wideSizes = bytesOf(growing), negativeSizes = wideSizes;
    putFloat(wideSizes, 72, 5.0f);
    putFloat(negativeSizes, 72, -1.0f);
    // loads is the expected answer of setParticle and also whether the emitter then holds a
    // record; logged is a piece of text the log must contain; emission is the count after
    // clamping, or 0 when refused.
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        const char* logged;
        int emission;
    } cases[] = {
        {"empty", "", false, "is 0 bytes long", 0},
        {"short", good.substr(0, 127), false, "stream->getSize() == sizeof(*m_info)", 0},
        {"long: reported, its first record read", good + "x", true, "stream->getSize() == sizeof(*m_info)", 100},
        {"much longer", good + std::string(4096, '\xFF'), true, "stream->getSize() == sizeof(*m_info)", 100},
        {"NaN speed", nanSpeed, false, "the speed min is not a number", 0},
        {"infinite colour", infColour, false, "the end colour is not a number", 0},
        {"huge count", hugeCount, true, "emission 2147483647 clamped to 100000", 100000},
        {"negative count", negativeCount, true, "emission -5 clamped to 0", 0},
        {"bad lives", badLife, true, "particle life max 1e+30 clamped to 3600", 100},
        {"size variation above 1", wideSizes, true, "size variation 5 clamped to 1", 100},
        {"size variation below 0", negativeSizes, true, "size variation -1 clamped to 0", 100},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a row logged by an earlier case cannot satisfy this
        // one.
        LogCapture capture;
        // Every case overwrites the same file, so the test depends on setParticle reading it again
        // and not answering with an earlier case's record.
        QORTest::writeFile(m_folder.path() / "record.psi", c.bytes);
        ParticleEntity* p = CreateParticleEntity();
        EXPECT_EQ(p->setParticle("record.psi", ""), c.loads) << c.name;
        EXPECT_TRUE(capture.contains(c.logged)) << c.name << ": " << capture.text();
        EXPECT_EQ(p->hasParticleInfo(), c.loads) << c.name;
        EXPECT_EQ(p->getNumberOfEmissions(), c.emission) << c.name;
        if (c.loads) {
            EXPECT_GE(p->getParticleLifeMin(), 0.0f);
            // Draws stepping through the whole range, so both ends of every random value come up.
            uint32_t draw = 0;
            // draw is captured by reference, so the emitter must not be updated once this block
            // has ended.
            p->setRandomSource([&draw]() { return draw++; });
            const float sizeStart = p->getParticleInfo()->sizeStart, sizeEnd = p->getParticleInfo()->sizeEnd;
            // Starting from the opposite extremes lets the first particle set both. With an
            // emission of 0 no particle appears, the extremes stay, and both size checks below
            // still hold.
            float smallest = std::numeric_limits<float>::max(), largest = std::numeric_limits<float>::lowest();
            p->fire();
            for (int i = 0; i < 10; ++i) {
                p->updateSelf(0.5f);  // bounded by the pool, never a runaway loop
                for (int k = 0; k < p->getParticleAlive(); ++k) {
                    smallest = std::min(smallest, p->getParticle(k).size);
                    largest = std::max(largest, p->getParticle(k).size);
                }
            }
            EXPECT_LE(p->getParticleAlive(), ParticleEntity::kMaxParticles);
            // Every particle is born between the start and end sizes and grows toward the end.
            EXPECT_GE(smallest, std::min(sizeStart, sizeEnd) - 1e-4f) << c.name;
            EXPECT_LE(largest, std::max(sizeStart, sizeEnd) + 1e-4f) << c.name;
        }
        p->destroy();
    }
    LogCapture capture;
    ParticleEntity* p = CreateParticleEntity();
    EXPECT_FALSE(p->setParticle("missing.psi", ""));
    EXPECT_TRUE(capture.contains("ParticleEntity::setParticle - Resource 'missing.psi' not available."));
}

// With no record the setters have nowhere to store a value, so they are ignored, and fire() leaves
// the emitter stopped.
TEST_F(ParticleTest, RecordAccessorsWithoutARecordAnswerZero) {
    ParticleEntity* p = CreateParticleEntity();
    p->setLifetime(3.0f);
    p->setSpread(1.0f);
    p->setSpeedMin(1.0f);
    p->setNumberOfEmissions(5);
    p->fire();
    EXPECT_EQ(p->getLifetime(), 0.0f);
    EXPECT_EQ(p->getSpread(), 0.0f);
    EXPECT_EQ(p->getSpeedMin(), 0.0f);
    EXPECT_EQ(p->getNumberOfEmissions(), 0);
    EXPECT_EQ(p->getEmitterAge(), ParticleEntity::kStopped);
    p->updateSelf(0.5f);
    EXPECT_EQ(p->getParticleAlive(), 0);
}

// Births are whole particles and the fraction waits for the next update: 100 x 0.016 = 1.6 gives
// one birth and leaves 0.6; then 0.6 + 1.6 = 2.2 gives two more and leaves 0.2. Lives of 10
// seconds keep deaths out of the counts.
TEST_F(ParticleTest, EmissionCarriesItsResidue) {
    ParticleEntity* p = emitter(plainInfo());
    p->fire();
    EXPECT_EQ(p->getEmitterAge(), ParticleEntity::kEndless);
    p->updateSelf(0.016f);
    EXPECT_EQ(p->getParticleAlive(), 1);
    EXPECT_NEAR(p->getEmissionResidue(), 0.6f, 1e-5);
    p->updateSelf(0.016f);
    EXPECT_EQ(p->getParticleAlive(), 3);
    EXPECT_NEAR(p->getEmissionResidue(), 0.2f, 1e-5);
}

TEST_F(ParticleTest, RandomRunsInThousandthsAndNeverReachesTheTop) {
    // The draw is taken modulo 1000: 1999 gives 999, so 0.999 of the range, and 2 + 2 x 0.999 =
    // 3.998.
    ParticleEntity* p = emitter(plainInfo(), 1999);
    EXPECT_FLOAT_EQ(p->random(0.0f, 1.0f), 0.999f);
    EXPECT_FLOAT_EQ(p->random(2.0f, 4.0f), 3.998f);
    // 32767 modulo 1000 is 767, hence 10 x 0.767 = 7.67.
    p->setRandomSource([]() { return 32767u; });
    EXPECT_FLOAT_EQ(p->random(0.0f, 10.0f), 7.67f);
}

TEST_F(ParticleTest, IntegrationMatchesHandValues) {
    ParticleSystemInfo info = plainInfo();
    info.emission = 1;
    info.gravityMin = info.gravityMax = 4.0f;
    info.radialAccelMin = info.radialAccelMax = 10.0f;
    info.tangentialAccelMin = info.tangentialAccelMax = 5.0f;
    info.sizeStart = 1.0f;
    info.sizeEnd = 3.0f;
    info.sizeVar = 1.0f;
    info.spinStart = 0.0f;
    info.spinEnd = 20.0f;
    info.spinVar = 0.0f;
    info.colorStart = Colorf(1.0f, 0.5f, 0.0f, 1.0f);
    info.colorEnd = Colorf(0.0f, 0.5f, 1.0f, 0.0f);
    ParticleEntity* p = emitter(info);
    p->setGenerateAreaSize(6.0f, 8.0f);  // born at (-3, -4): 5 from the origin
    p->fire();
    p->updateSelf(1.0f);
    ASSERT_EQ(p->getParticleAlive(), 1);
    // A reference into the emitter's particles, so the checks after the second update read the new
    // values through it. Slot 0 stays this particle's, as it lives 10 seconds and no other is
    // born.
    const Particle& q = p->getParticle(0);
    // The birth position is unchanged: a particle is not moved in the update that creates it.
    EXPECT_EQ(q.position, Vector2f(-3.0f, -4.0f));
    EXPECT_NEAR(q.velocity.x, 0.0f, 1e-5);  // direction 0, spread 0: straight up
    EXPECT_FLOAT_EQ(q.velocity.y, -10.0f);
    EXPECT_FLOAT_EQ(q.size, 1.0f);
    // The change per second is the whole change divided by the life: (3 - 1) / 10 = 0.2 for size,
    // 20 / 10 = 2 for spin.
    EXPECT_FLOAT_EQ(q.sizeDelta, 0.2f);
    EXPECT_FLOAT_EQ(q.spinDelta, 2.0f);
    // Passing false ends emission but leaves living particles to go on.
    p->stopParticle(false);
    p->updateSelf(0.5f);
    // n = (-0.6, -0.8); radial 10 n + tangential 5 (-n.y, n.x) = (-6 + 4, -8 - 3) = (-2, -11);
    // v = (0, -10) + 0.5 (-2, -11) + (0, 0.5 x 4) = (-1, -13.5); p = (-3, -4) + 0.5 v.
    EXPECT_NEAR(q.velocity.x, -1.0f, 1e-5);
    EXPECT_NEAR(q.velocity.y, -13.5f, 1e-5);
    // The position moves by the velocity already updated in this step; with the old velocity (0,
    // -10) it would be (-3, -9).
    EXPECT_NEAR(q.position.x, -3.5f, 1e-5);
    EXPECT_NEAR(q.position.y, -10.75f, 1e-5);
    EXPECT_FLOAT_EQ(q.age, 0.5f);
    // Half a second of each rate: 1 + 0.5 x 0.2 = 1.1 for size, 0.5 x 2 = 1 for spin, and 0.05 for
    // each colour component that changes by 1 over the 10 seconds.
    EXPECT_FLOAT_EQ(q.size, 1.1f);
    EXPECT_FLOAT_EQ(q.spin, 1.0f);
    EXPECT_FLOAT_EQ(q.color.r, 0.95f);
    EXPECT_FLOAT_EQ(q.color.b, 0.05f);
    EXPECT_FLOAT_EQ(q.color.a, 0.95f);
}

// Two divisions by zero are covered: the change per second of a particle with no life, and the
// direction from the origin of a particle standing on it.
TEST_F(ParticleTest, AParticleAtTheOriginHasNoRadialDirection) {
    ParticleSystemInfo info = plainInfo();
    info.emission = 1;
    info.radialAccelMin = info.radialAccelMax = 50.0f;
    info.tangentialAccelMin = info.tangentialAccelMax = 50.0f;
    info.speedMin = info.speedMax = 0.0f;
    info.particleLifeMin = info.particleLifeMax = 0.0f;  // a terminal age of 0 as well
    ParticleEntity* p = emitter(info);
    p->setGenerateAreaSize(0.0f, 0.0f);
    p->fire();
    p->updateSelf(1.0f);
    // Even with a life of 0 the particle is still there after the update that bore it; its age is
    // first tested in the next one.
    ASSERT_EQ(p->getParticleAlive(), 1);
    const Particle& q = p->getParticle(0);
    EXPECT_EQ(q.sizeDelta, 0.0f);
    EXPECT_EQ(q.colorDelta.a, 0.0f);
    p->stopParticle(false);
    p->setParticleLifeMax(1.0f);
    // A life of 5 lets the next particle survive the 0.25 second step, where the accelerations are
    // applied.
    info.particleLifeMin = info.particleLifeMax = 5.0f;
    p->setParticleInfo(info);
    // Passing true removes the particle left from the first half, so slot 0 below is one born with
    // the new record.
    p->stopParticle(true);
    p->fire();
    p->updateSelf(1.0f);
    p->stopParticle(false);
    p->updateSelf(0.25f);
    const Particle& r = p->getParticle(0);
    EXPECT_TRUE(std::isfinite(r.velocity.x) && std::isfinite(r.velocity.y));
    // With no speed and no direction to accelerate in, the particle must stay exactly in place; a
    // NaN would fail this comparison too.
    EXPECT_EQ(r.position, Vector2f(0.0f, 0.0f));
}

TEST_F(ParticleTest, AFullPoolDropsBirthsUntilParticlesDie) {
    ParticleSystemInfo info = plainInfo();
    info.emission = 1000;
    info.particleLifeMin = 0.0f;
    info.particleLifeMax = 1.0f;
    uint32_t counter = 0;
    ParticleEntity* p = emitter(info);
    // Replaces the constant 0, which would give every particle a life of 0. The counter spreads
    // lives over 0 to 0.999 seconds, so some die in each update while others stay.
    p->setRandomSource([&counter]() { return counter++; });
    p->fire();
    p->updateSelf(0.4f);
    EXPECT_EQ(p->getParticleAlive(), 400);
    p->updateSelf(0.4f);  // some of the first died; the pool fills up to its limit only
    EXPECT_EQ(p->getParticleAlive(), ParticleEntity::kMaxParticles);
    p->updateSelf(0.4f);
    EXPECT_EQ(p->getParticleAlive(), ParticleEntity::kMaxParticles);
    p->stopParticle(false);
    // Every life is below one second, so this single step outlasts all of them.
    p->updateSelf(1.0f);
    EXPECT_EQ(p->getParticleAlive(), 0);
    p->fire();
    p->updateSelf(0.1f);
    // Exactly 1000 x 0.1: births dropped while the pool was full are not made up for later.
    EXPECT_EQ(p->getParticleAlive(), 100);  // births resume
}

TEST_F(ParticleTest, EmitterLifetimeStopsEmissionAndStopKills) {
    ParticleSystemInfo info = plainInfo();
    info.emission = 10;
    info.lifetime = 2.0f;
    info.particleLifeMin = info.particleLifeMax = 1.5f;
    ParticleEntity* p = emitter(info);
    p->fire();
    EXPECT_EQ(p->getEmitterAge(), 0.0f);
    // Four steps of 0.5 add up to the lifetime of 2 seconds, at which the emitter stops itself.
    for (int i = 0; i < 4; ++i) p->updateSelf(0.5f);
    EXPECT_EQ(p->getEmitterAge(), ParticleEntity::kStopped);
    const int alive = p->getParticleAlive();
    EXPECT_GT(alive, 0);
    // The oldest particles pass their life of 1.5 seconds and no births replace them, so the count
    // falls.
    p->updateSelf(0.5f);
    EXPECT_LT(p->getParticleAlive(), alive);
    p->updateSelf(1.5f);
    EXPECT_EQ(p->getParticleAlive(), 0);
    // A stopped emitter can be fired again: 10 x 0.5 = 5 births.
    p->fire();
    p->updateSelf(0.5f);
    EXPECT_EQ(p->getParticleAlive(), 5);
    // The particles go at once, with no update in between.
    p->stopParticle(true);
    EXPECT_EQ(p->getParticleAlive(), 0);
}

TEST_F(ParticleTest, ParticlesStayWhereTheyWereBornWhenTheEmitterMoves) {
    ParticleSystemInfo info = plainInfo();
    info.emission = 1;
    ParticleEntity* p = emitter(info);
    p->setPosition(Vector2f(10.0f, 20.0f));
    frame(0.0f);
    p->fire();
    p->updateSelf(1.0f);
    p->setPosition(Vector2f(50.0f, 60.0f));
    // One more birth, at the new position. No frame runs after this second move, so updateSelf
    // alone must pick the position up for the birth matrix.
    p->updateSelf(1.0f);
    ASSERT_EQ(p->getParticleAlive(), 2);
    // The older particle keeps the matrix it was born with; following the emitter would show (50,
    // 60) here as well.
    EXPECT_EQ(p->getParticle(0).birthMatrix.getTranslation2D(), Vector2f(10.0f, 20.0f));
    EXPECT_EQ(p->getParticle(1).birthMatrix.getTranslation2D(), Vector2f(50.0f, 60.0f));
}
