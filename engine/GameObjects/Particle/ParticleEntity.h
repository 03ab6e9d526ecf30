#pragma once
// A particle emitter drawn with its sprite texture. A 128-byte particle system record (emission
// rate, emitter lifetime, particle life, launch cone, speed, gravity, radial and tangential
// acceleration, start and end size, spin and colour with variations) drives up to 500 particles
// kept packed in a fixed pool inside the object. Each particle keeps the emitter's world matrix of
// its birth, so particles stay where they were emitted when the emitter moves afterwards.
//
// Records are outside input: they are decoded field by field as little-endian values, refused
// when they are not exactly 128 bytes or hold a value that is not a number, and their counts,
// rates and lifetimes are clamped into sensible ranges (with a log row).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Core/Math/Colorf.h"
#include "Core/Math/Matrix44.h"
#include "GameObjects/SpriteEntity.h"

namespace QOREngine {

struct ParticleSystemInfo {
    static constexpr size_t kRecordSize = 128;
    static constexpr int32_t kMaxEmission = 100000;  // particles per second
    static constexpr float kMaxParticleLife = 3600.0f;

    int32_t emission = 0;
    float lifetime = 0.0f;
    float particleLifeMin = 0.0f;
    float particleLifeMax = 0.0f;
    float direction = 0.0f;
    float spread = 0.0f;
    bool relative = false;
    float speedMin = 0.0f;
    float speedMax = 0.0f;
    float gravityMin = 0.0f;
    float gravityMax = 0.0f;
    float radialAccelMin = 0.0f;
    float radialAccelMax = 0.0f;
    float tangentialAccelMin = 0.0f;
    float tangentialAccelMax = 0.0f;
    float sizeStart = 0.0f;
    float sizeEnd = 0.0f;
    float sizeVar = 0.0f;
    float spinStart = 0.0f;
    float spinEnd = 0.0f;
    float spinVar = 0.0f;
    Colorf colorStart;
    Colorf colorEnd;
    float colorVar = 0.0f;
    float alphaVar = 0.0f;

    // Decodes a record (exactly kRecordSize bytes). False, with the reason in *error, for a
    // wrong size or a value that is not a finite number; out-of-range values are clamped and
    // each clamp is described in *notes (one line each).
    static bool decode(const uint8_t* data, size_t size, ParticleSystemInfo* info, std::string* error,
                       std::string* notes);
    // The record's bytes (the inverse of decode; the sprite field is written as 0).
    std::array<uint8_t, kRecordSize> encode() const;
};

struct Particle {
    Vector2<float> position;
    Vector2<float> velocity;
    float gravity = 0.0f;
    float radialAccel = 0.0f;
    float tangentialAccel = 0.0f;
    float spin = 0.0f;
    float spinDelta = 0.0f;
    float size = 0.0f;
    float sizeDelta = 0.0f;
    Colorf color;
    Colorf colorDelta;
    float age = 0.0f;
    float terminalAge = 0.0f;
    Matrix44 birthMatrix;
};

class ParticleEntity : public SpriteEntity {
public:
    static constexpr int kMaxParticles = 500;
    static constexpr float kStopped = -2.0f;
    static constexpr float kEndless = -1.0f;
    // A source of pseudo-random values in 0..32767.
    using RandomSource = std::function<uint32_t()>;

    ParticleEntity();
    ~ParticleEntity() override;

    void updateSelf(float dt) override;
    void drawSelf() override;

    // Loads the texture (instantly) and the record; false (no record) when the record is
    // missing or refused.
    bool setParticle(const std::string& recordPath, const std::string& texturePath);
    // Uses a decoded record directly.
    void setParticleInfo(const ParticleSystemInfo& info);
    bool hasParticleInfo() const { return m_info != nullptr; }
    const ParticleSystemInfo* getParticleInfo() const { return m_info.get(); }
    void fire();
    void stopParticle(bool kill);
    int getParticleAlive() const { return m_liveCount; }
    const Particle& getParticle(int index) const { return m_particles[static_cast<size_t>(index)]; }
    float getEmitterAge() const { return m_emitterAge; }
    float getEmissionResidue() const { return m_emissionResidue; }

    // Record fields; without a record the setters do nothing and the getters answer 0.
    void setLifetime(float lifetime);
    float getLifetime() const;
    void setSpread(float spread);
    float getSpread() const;
    void setSpeedMin(float speed);
    float getSpeedMin() const;
    void setSpeedMax(float speed);
    float getSpeedMax() const;
    void setParticleLifeMin(float life);
    float getParticleLifeMin() const;
    void setParticleLifeMax(float life);
    float getParticleLifeMax() const;
    void setNumberOfEmissions(int emission);
    int getNumberOfEmissions() const;

    void setGenerateAreaSize(float width, float height);
    const Vector2<float>& getGenerateAreaSize() const { return m_spawnArea; }
    void setParticlesScale(float scale);
    float getParticlesScale() const { return m_particlesScale; }

    // Tests and tools make runs repeatable with their own source (null: the shared generator).
    void setRandomSource(RandomSource source) { m_random = std::move(source); }
    // a + (r mod 1000) x (b - a) / 1000, r from the random source.
    float random(float a, float b);

private:
    void emit(int count);

    std::unique_ptr<ParticleSystemInfo> m_info;
    std::array<Particle, kMaxParticles> m_particles;
    float m_emitterAge = kStopped;
    float m_emissionResidue = 0.0f;
    float m_particlesScale = 1.0f;
    int m_liveCount = 0;
    Vector2<float> m_spawnArea;
    RandomSource m_random;
};

ParticleEntity* CreateParticleEntity();

}  // namespace QOREngine
