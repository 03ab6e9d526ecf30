/*
 * Simulates and draws a particle effect described by a fixed-size binary record. The record is
 * decoded, checked and kept as the emitter's settings; fire() starts the emitter, and each update
 * then ages and moves the live particles before it emits new ones. Live particles fill the front
 * of a fixed array, and m_liveCount marks where they end. Drawing reuses the sprite's own drawing
 * once per particle, with the particle's colour and matrix put in place of the entity's for that
 * time. Without settings, fire() and the update do nothing.
 */
#include "GameObjects/Particle/ParticleEntity.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Render/RenderSystem.h"
#include "Render/VertexColorScope.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"

namespace QOREngine {

namespace {

const float kPi = 3.14159265358979f;
// Below this distance from the emitter's origin a particle has no radial direction.
const float kRadialEpsilon = 1e-6f;

// ---- record fields, little-endian

uint32_t readU32(const uint8_t* p) {
    // Assembling the value byte by byte gives the same result on any host byte order and needs no
    // alignment of p.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
float readF32(const uint8_t* p) {
    const uint32_t bits = readU32(p);
    float value;
    // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
    // forbid.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
void writeU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
void writeF32(uint8_t* p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    writeU32(p, bits);
}

// The float fields of the record: offset, name and member, in record order.
struct FloatField {
    size_t offset;
    const char* name;
    float ParticleSystemInfo::*member;
};
// Both decode and encode walk this table, so an entry added here is read and written alike. The
// emission count at 4, the relative flag at 28 and the colours from 88 to 119 are not plain float
// members and are handled apart.
const FloatField kFloatFields[] = {
    {8, "lifetime", &ParticleSystemInfo::lifetime},
    {12, "particle life min", &ParticleSystemInfo::particleLifeMin},
    {16, "particle life max", &ParticleSystemInfo::particleLifeMax},
    {20, "direction", &ParticleSystemInfo::direction},
    {24, "spread", &ParticleSystemInfo::spread},
    {32, "speed min", &ParticleSystemInfo::speedMin},
    {36, "speed max", &ParticleSystemInfo::speedMax},
    {40, "gravity min", &ParticleSystemInfo::gravityMin},
    {44, "gravity max", &ParticleSystemInfo::gravityMax},
    {48, "radial acceleration min", &ParticleSystemInfo::radialAccelMin},
    {52, "radial acceleration max", &ParticleSystemInfo::radialAccelMax},
    {56, "tangential acceleration min", &ParticleSystemInfo::tangentialAccelMin},
    {60, "tangential acceleration max", &ParticleSystemInfo::tangentialAccelMax},
    {64, "size start", &ParticleSystemInfo::sizeStart},
    {68, "size end", &ParticleSystemInfo::sizeEnd},
    {72, "size variation", &ParticleSystemInfo::sizeVar},
    {76, "spin start", &ParticleSystemInfo::spinStart},
    {80, "spin end", &ParticleSystemInfo::spinEnd},
    {84, "spin variation", &ParticleSystemInfo::spinVar},
    {120, "colour variation", &ParticleSystemInfo::colorVar},
    {124, "alpha variation", &ParticleSystemInfo::alphaVar},
};
// Each colour is four floats in the order r, g, b, a, so the end colour follows directly 16 bytes
// after the start colour.
const size_t kColorStartOffset = 88;
const size_t kColorEndOffset = 104;

// Adds a line to the notes only if the value changed, and notes may be null. A size variation of
// 1.5 becomes 1 and is noted as "size variation 1.5 clamped to 1".
float clampNoted(float value, float lo, float hi, const char* name, std::string* notes) {
    const float clamped = std::max(lo, std::min(hi, value));
    if (clamped != value && notes) {
        char line[160];
        std::snprintf(line, sizeof(line), "%s %g clamped to %g\n", name, static_cast<double>(value),
                      static_cast<double>(clamped));
        *notes += line;
    }
    return clamped;
}

// The shared generator: seeded with the time on first use, values 0..32767.
uint32_t sharedRandom() {
    static std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    return static_cast<uint32_t>(generator() & 0x7fffu);
}

// The change per second that takes value to target by the end of the particle's life: from 10 to
// 30 in 2 seconds gives 10. A life of zero gives no change instead of a division by zero.
float safeDelta(float target, float value, float terminalAge) {
    return terminalAge > 0.0f ? (target - value) / terminalAge : 0.0f;
}

}  // namespace

bool ParticleSystemInfo::decode(const uint8_t* data, size_t size, ParticleSystemInfo* info, std::string* error,
                                std::string* notes) {
    if (!data || size != kRecordSize) {
        if (error) *error = "a particle system record holds " + std::to_string(kRecordSize) + " bytes, not " +
                            std::to_string(data ? size : 0);
        return false;
    }
    // Decoding fills a local copy, so a refused record leaves *info untouched.
    ParticleSystemInfo out;
    for (const FloatField& field : kFloatFields) {
        // An infinite or NaN value refuses the whole record, whereas a finite value out of range
        // is only clamped further down.
        const float value = readF32(data + field.offset);
        if (!std::isfinite(value)) {
            if (error) *error = std::string("the ") + field.name + " is not a number";
            return false;
        }
        out.*(field.member) = value;
    }
    float colors[8];
    for (int i = 0; i < 8; ++i) {
        // Indices 0 to 3 read the start colour and 4 to 7 the end colour: i = 4 gives offset 88 +
        // 16 = 104.
        colors[i] = readF32(data + kColorStartOffset + 4 * static_cast<size_t>(i));
        if (!std::isfinite(colors[i])) {
            if (error) *error = i < 4 ? "the start colour is not a number" : "the end colour is not a number";
            return false;
        }
    }
    out.colorStart = Colorf(colors[0], colors[1], colors[2], colors[3]);
    out.colorEnd = Colorf(colors[4], colors[5], colors[6], colors[7]);
    out.relative = data[28] != 0;

    // The count is read as signed, so a stored negative number becomes 0 and not a huge count.
    const int32_t emission = static_cast<int32_t>(readU32(data + 4));
    out.emission = std::max<int32_t>(0, std::min<int32_t>(kMaxEmission, emission));
    if (out.emission != emission && notes)
        *notes += "emission " + std::to_string(emission) + " clamped to " + std::to_string(out.emission) + "\n";
    // The emitter's lifetime: -1 (endless) or seconds.
    if (out.lifetime != -1.0f)
        out.lifetime = clampNoted(out.lifetime, 0.0f, kMaxParticleLife * 24.0f, "lifetime", notes);
    // Minimum and maximum are clamped separately and not put in order; random() works with its
    // bounds either way round.
    out.particleLifeMin = clampNoted(out.particleLifeMin, 0.0f, kMaxParticleLife, "particle life min", notes);
    out.particleLifeMax = clampNoted(out.particleLifeMax, 0.0f, kMaxParticleLife, "particle life max", notes);
    out.sizeVar = clampNoted(out.sizeVar, 0.0f, 1.0f, "size variation", notes);
    out.spinVar = clampNoted(out.spinVar, 0.0f, 1.0f, "spin variation", notes);
    out.colorVar = clampNoted(out.colorVar, 0.0f, 1.0f, "colour variation", notes);
    out.alphaVar = clampNoted(out.alphaVar, 0.0f, 1.0f, "alpha variation", notes);
    *info = out;
    return true;
}

// The inverse of decode for values within its ranges. Bytes that belong to no field, such as 0 to
// 3 and 29 to 31, are written as zero.
std::array<uint8_t, ParticleSystemInfo::kRecordSize> ParticleSystemInfo::encode() const {
    std::array<uint8_t, kRecordSize> bytes{};
    writeU32(bytes.data() + 4, static_cast<uint32_t>(emission));
    for (const FloatField& field : kFloatFields) writeF32(bytes.data() + field.offset, this->*(field.member));
    bytes[28] = relative ? 1 : 0;
    const float colors[8] = {colorStart.r, colorStart.g, colorStart.b, colorStart.a,
                             colorEnd.r,   colorEnd.g,   colorEnd.b,   colorEnd.a};
    for (int i = 0; i < 8; ++i) writeF32(bytes.data() + kColorStartOffset + 4 * static_cast<size_t>(i), colors[i]);
    return bytes;
}

// ---- the emitter

ParticleEntity::ParticleEntity() : m_spawnArea(4.0f, 4.0f) { m_name = "ParticleEntity"; }

ParticleEntity::~ParticleEntity() = default;

// Picks one of 1000 even steps from a towards b and never reaches b itself: between 2 and 4, r =
// 500 gives 3 and r = 999 gives 3.998. Equal bounds return a. A generator set in m_random takes
// the place of the shared one.
float ParticleEntity::random(float a, float b) {
    const uint32_t r = m_random ? m_random() : sharedRandom();
    return a + static_cast<float>(r % 1000u) * (b - a) / 1000.0f;
}

// The texture is set and the old settings are dropped before the record is opened. After a failure
// there are no settings, so the emitter stays idle until a later load succeeds or setParticleInfo
// supplies some.
bool ParticleEntity::setParticle(const std::string& recordPath, const std::string& texturePath) {
    assertValidity();
    setTextureInstant(texturePath);
    m_info.reset();
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(recordPath);
    if (!stream) {
        QOR_LOG_ERROR("ParticleEntity::setParticle - Resource '%s' not available.", recordPath.c_str());
        return false;
    }
    // A longer file is reported and its first record read; a shorter one holds no record.
    if (stream->getSize64() != static_cast<int64_t>(ParticleSystemInfo::kRecordSize)) {
        reportAssertion("stream->getSize() == sizeof(*m_info)", __FILE__, __LINE__, __PRETTY_FUNCTION__);
        if (stream->getSize64() < static_cast<int64_t>(ParticleSystemInfo::kRecordSize)) {
            QOR_LOG_ERROR("ParticleEntity::setParticle - '%s' is %lld bytes long, not a particle system record.",
                          recordPath.c_str(), static_cast<long long>(stream->getSize64()));
            return false;
        }
    }
    uint8_t bytes[ParticleSystemInfo::kRecordSize] = {};
    if (stream->read64(bytes, sizeof(bytes)) != static_cast<int64_t>(sizeof(bytes))) {
        QOR_LOG_ERROR("ParticleEntity::setParticle - '%s' could not be read.", recordPath.c_str());
        return false;
    }
    ParticleSystemInfo info;
    std::string error, notes;
    if (!ParticleSystemInfo::decode(bytes, sizeof(bytes), &info, &error, &notes)) {
        QOR_LOG_ERROR("ParticleEntity::setParticle - '%s' refused: %s.", recordPath.c_str(), error.c_str());
        return false;
    }
    if (!notes.empty())
        QOR_LOG_WARNING("ParticleEntity::setParticle - '%s': %s", recordPath.c_str(), notes.c_str());
    m_info.reset(new ParticleSystemInfo(info));
    return true;
}

// Takes a copy of the values as they are; decode's checks and clamping do not run here, so keeping
// to the ranges is up to the caller.
void ParticleEntity::setParticleInfo(const ParticleSystemInfo& info) { m_info.reset(new ParticleSystemInfo(info)); }

// Firing again restarts the emitter's clock and leaves the live particles alone. An endless
// emitter carries kEndless in place of an age, so its clock does not run.
void ParticleEntity::fire() {
    assertValidity();
    if (!m_info) return;
    m_emitterAge = m_info->lifetime == kEndless ? kEndless : 0.0f;
}

// Without kill the emission ends but the particles already born live out their time. With it they
// vanish at once, because setting the count to zero frees their slots.
void ParticleEntity::stopParticle(bool kill) {
    assertValidity();
    m_emitterAge = kStopped;
    if (kill) m_liveCount = 0;
}

void ParticleEntity::updateSelf(float dt) {
    // Written as a negation, the comparison also turns away NaN, which fails every ordered
    // comparison.
    if (!m_info || !(dt >= 0.0f) || !std::isfinite(dt)) return;
    const ParticleSystemInfo& info = *m_info;

    // The clock runs before the emission below, so the update in which the age reaches the
    // lifetime emits nothing more.
    if (m_emitterAge >= 0.0f) {
        m_emitterAge += dt;
        if (m_emitterAge >= info.lifetime) m_emitterAge = kStopped;
    }

    // A dead particle is replaced by the last live one and i stays put, because the particle moved
    // in has not been updated yet. With five alive and slot 1 expired, slot 4 is copied to slot 1,
    // the count drops to 4 and slot 1 is visited again. The order of the particles is therefore
    // not stable.
    for (int i = 0; i < m_liveCount;) {
        Particle& p = m_particles[static_cast<size_t>(i)];
        p.age += dt;
        if (p.age >= p.terminalAge) {
            p = m_particles[static_cast<size_t>(m_liveCount - 1)];
            --m_liveCount;
            continue;
        }
        const float length = std::sqrt(p.position.x * p.position.x + p.position.y * p.position.y);
        const Vector2<float> n =
            length > kRadialEpsilon ? Vector2<float>(p.position.x / length, p.position.y / length) : Vector2<float>();
        // n points from the emitter's origin to the particle, and (-n.y, n.x) is n turned by a
        // quarter. For n = (1, 0), a radial value of 10 and a tangential value of 5 give (10, 5).
        // At the origin itself n is zero, so neither acts.
        const Vector2<float> accel(p.radialAccel * n.x + p.tangentialAccel * -n.y,
                                   p.radialAccel * n.y + p.tangentialAccel * n.x);
        p.velocity.x += dt * accel.x;
        p.velocity.y += dt * accel.y;
        p.velocity.y += dt * p.gravity;
        // The position uses the velocity just updated. Swapping the two steps would change the
        // path of every effect.
        p.position.x += dt * p.velocity.x;
        p.position.y += dt * p.velocity.y;
        p.spin += dt * p.spinDelta;
        p.size += dt * p.sizeDelta;
        p.color.r += dt * p.colorDelta.r;
        p.color.g += dt * p.colorDelta.g;
        p.color.b += dt * p.colorDelta.b;
        p.color.a += dt * p.colorDelta.a;
        ++i;
    }

    if (m_emitterAge != kStopped) {
        // Counted in floating point and bounded by the free slots before any conversion to int.
        const float e = dt * static_cast<float>(info.emission) + m_emissionResidue;
        // A bad product also clears the residue, since otherwise it would carry over into the
        // following updates.
        if (!std::isfinite(e) || e < 0.0f) {
            m_emissionResidue = 0.0f;
            return;
        }
        const float whole = std::trunc(e);
        // The fraction is kept so that low rates still emit at short time steps. At 50 a second
        // and steps of 0.016 the first update reaches 0.8 and emits none; the second reaches 1.6,
        // emits one and keeps 0.6.
        m_emissionResidue = e - whole;
        // Whole particles that find no free slot are dropped and not made up for later, as only
        // the fraction is carried over.
        const float room = static_cast<float>(kMaxParticles - m_liveCount);
        emit(static_cast<int>(std::min(whole, room)));
    }
}

// New particles are appended behind the live ones. They are born after the movement loop, so they
// first move in the next update. The settings must exist, which updateSelf has checked.
void ParticleEntity::emit(int count) {
    if (count <= 0) return;
    const ParticleSystemInfo& info = *m_info;
    // A world matrix not yet brought up to date (a new or moved emitter) is computed now, so the
    // first particles are born where the emitter is.
    if (isGlobalChanged()) directUpdateWorldMatrix();
    for (int k = 0; k < count && m_liveCount < kMaxParticles; ++k) {
        Particle& p = m_particles[static_cast<size_t>(m_liveCount)];
        p.age = 0.0f;
        // The life is drawn first because the rates of size, spin and colour below are divided by
        // it.
        p.terminalAge = random(info.particleLifeMin, info.particleLifeMax);
        // The spawn area is centred on the emitter: the default of 4 by 4 gives offsets from -2 to
        // just under 2.
        p.position = Vector2<float>(random(-m_spawnArea.x / 2, m_spawnArea.x / 2),
                                    random(-m_spawnArea.y / 2, m_spawnArea.y / 2));
        // A direction of 0 points along negative y, and the spread is centred on the direction: a
        // spread of pi / 2 reaches pi / 4 to either side. For a relative effect the quarter turn
        // is added back, so 0 points along positive x.
        float angle = info.direction - kPi / 2 + random(0.0f, info.spread) - info.spread / 2;
        if (info.relative) angle += kPi / 2;  // the emitter never moves: its movement angle is 0
        const float speed = random(info.speedMin, info.speedMax);
        p.velocity = Vector2<float>(std::cos(angle) * speed, std::sin(angle) * speed);
        p.gravity = random(info.gravityMin, info.gravityMax);
        p.radialAccel = random(info.radialAccelMin, info.radialAccelMax);
        p.tangentialAccel = random(info.tangentialAccelMin, info.tangentialAccelMax);
        // The variation says how far the starting size may move towards the end size. From 10 to
        // 30 with a variation of 0.5 a particle starts between 10 and 20; one that starts at 20
        // and lives 2 seconds then grows by 5 a second to reach 30. A variation of 0 starts them
        // at exactly 10. Spin and colour work the same way.
        p.size = random(info.sizeStart, info.sizeStart + (info.sizeEnd - info.sizeStart) * info.sizeVar);
        p.sizeDelta = safeDelta(info.sizeEnd, p.size, p.terminalAge);
        p.spin = random(info.spinStart, info.spinStart + (info.spinEnd - info.spinStart) * info.spinVar);
        p.spinDelta = safeDelta(info.spinEnd, p.spin, p.terminalAge);
        const Colorf& c0 = info.colorStart;
        const Colorf& c1 = info.colorEnd;
        p.color.r = random(c0.r, c0.r + (c1.r - c0.r) * info.colorVar);
        p.color.g = random(c0.g, c0.g + (c1.g - c0.g) * info.colorVar);
        p.color.b = random(c0.b, c0.b + (c1.b - c0.b) * info.colorVar);
        // Alpha has a variation of its own, so the fading can vary while the hue stays fixed.
        p.color.a = random(c0.a, c0.a + (c1.a - c0.a) * info.alphaVar);
        p.colorDelta = Colorf(safeDelta(c1.r, p.color.r, p.terminalAge), safeDelta(c1.g, p.color.g, p.terminalAge),
                              safeDelta(c1.b, p.color.b, p.terminalAge), safeDelta(c1.a, p.color.a, p.terminalAge));
        // The matrix is copied at birth, so particles already released stay where they are when
        // the emitter moves on.
        p.birthMatrix = m_worldMatrix;
        ++m_liveCount;
    }
}

void ParticleEntity::drawSelf() {
    // Only the drawing stops without a texture; the simulation goes on.
    if (!getTexture() || m_liveCount == 0) return;
    // The particles differ in colour: collected with their colours per point, they go out
    // together.
    VertexColorScope vertexColors(RenderSystem::getInstance());
    // The sprite's drawing works from the entity's own colour and matrix, so both are overwritten
    // for each particle and put back after the loop. Without that the entity would keep the last
    // particle's matrix, and emit() could hand it to new particles as their birth matrix.
    const Colorf savedColor = m_color;
    const Matrix44 savedWorld = m_worldMatrix;
    for (int i = 0; i < m_liveCount; ++i) {
        const Particle& p = m_particles[static_cast<size_t>(i)];
        setChanged(true);
        m_color = p.color;
        Matrix44 world;
        // The particle's size is a factor and not a length: a size of 0.5 on an entity scaled by 2
        // with a particle scale of 1 gives 1, and the scaling step is skipped.
        const Vector2<float> scale(p.size * m_scale.x * m_particlesScale, p.size * m_scale.y * m_particlesScale);
        if (scale.x != 1.0f || scale.y != 1.0f) world.scale(scale);
        // Spin and rotation add up as degrees, as particle effects were always tuned.
        const float angle = p.spin * p.age + m_rotation * kPi / 180.0f;
        if (angle != 0.0f) world.rotateDeg(angle);
        if (p.position.x != 0.0f || p.position.y != 0.0f) world.translate(p.position);
        // The particle's own scale, turn and offset are built relative to the emitter; the birth
        // matrix then takes them into the world.
        m_worldMatrix = world * p.birthMatrix;
        SpriteEntity::drawSelf();
    }
    setChanged(true);
    m_color = savedColor;
    m_worldMatrix = savedWorld;
}

// ---- record fields

namespace {
// Lets the getters answer zero when no settings are loaded, instead of reading through a null
// pointer.
template <class T>
T fieldOr0(const std::unique_ptr<ParticleSystemInfo>& info, T ParticleSystemInfo::*member) {
    return info ? (*info).*member : T();
}
// The setters test for settings first, so without them a bad value is ignored without a log line.
bool finiteOrLogged(float value, const char* setter) {
    if (std::isfinite(value)) return true;
    QOR_LOG_ERROR("ParticleEntity::%s - the value is not a number; ignored.", setter);
    return false;
}
}  // namespace

void ParticleEntity::setLifetime(float lifetime) {
    if (!m_info || !finiteOrLogged(lifetime, "setLifetime")) return;
    // The endless marker is compared before the clamp, which would otherwise turn it into 0. Other
    // negative values do become 0.
    m_info->lifetime = lifetime == kEndless ? kEndless : std::max(0.0f, lifetime);
}
float ParticleEntity::getLifetime() const { return fieldOr0(m_info, &ParticleSystemInfo::lifetime); }
void ParticleEntity::setSpread(float spread) {
    if (m_info && finiteOrLogged(spread, "setSpread")) m_info->spread = spread;
}
float ParticleEntity::getSpread() const { return fieldOr0(m_info, &ParticleSystemInfo::spread); }
// A minimum above the maximum is accepted, as random() interpolates between its bounds in either
// order.
void ParticleEntity::setSpeedMin(float speed) {
    if (m_info && finiteOrLogged(speed, "setSpeedMin")) m_info->speedMin = speed;
}
float ParticleEntity::getSpeedMin() const { return fieldOr0(m_info, &ParticleSystemInfo::speedMin); }
void ParticleEntity::setSpeedMax(float speed) {
    if (m_info && finiteOrLogged(speed, "setSpeedMax")) m_info->speedMax = speed;
}
float ParticleEntity::getSpeedMax() const { return fieldOr0(m_info, &ParticleSystemInfo::speedMax); }
// Both life setters keep to the same range as decode. A change reaches only particles born later,
// since each one stores its life at birth.
void ParticleEntity::setParticleLifeMin(float life) {
    if (m_info && finiteOrLogged(life, "setParticleLifeMin"))
        m_info->particleLifeMin = std::max(0.0f, std::min(ParticleSystemInfo::kMaxParticleLife, life));
}
float ParticleEntity::getParticleLifeMin() const { return fieldOr0(m_info, &ParticleSystemInfo::particleLifeMin); }
void ParticleEntity::setParticleLifeMax(float life) {
    if (m_info && finiteOrLogged(life, "setParticleLifeMax"))
        m_info->particleLifeMax = std::max(0.0f, std::min(ParticleSystemInfo::kMaxParticleLife, life));
}
float ParticleEntity::getParticleLifeMax() const { return fieldOr0(m_info, &ParticleSystemInfo::particleLifeMax); }
// Has the same limits as decode, but clamps without a note. The next update already uses the new
// rate.
void ParticleEntity::setNumberOfEmissions(int emission) {
    if (m_info) m_info->emission = std::max(0, std::min(ParticleSystemInfo::kMaxEmission, emission));
}
int ParticleEntity::getNumberOfEmissions() const { return fieldOr0(m_info, &ParticleSystemInfo::emission); }

void ParticleEntity::setGenerateAreaSize(float width, float height) {
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    // The sign is dropped because the area is centred: a width of -8 means the same as 8, from -4
    // to 4.
    m_spawnArea = Vector2<float>(std::fabs(width), std::fabs(height));
}

// The scale is applied while drawing, so it also changes particles that are already alive. A value
// that is not finite leaves the old scale in place.
void ParticleEntity::setParticlesScale(float scale) {
    if (std::isfinite(scale)) m_particlesScale = scale;
}

// The new emitter has no settings yet, so fire() has no effect before setParticle or
// setParticleInfo.
ParticleEntity* CreateParticleEntity() { return new ParticleEntity(); }

}  // namespace QOREngine
