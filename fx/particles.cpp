// Particle simulation and sprite drawing (rules in fx/particles.h).
#include "fx/particles.h"

#include "gfx/gl.h"

#include <cstring>
#include <new>

#include "base/clock.h"
#include "gfx/glstate.h"
#include "gfx/lights.h"
#include "math/camera.h"

namespace {

// b - s + 2 * random01 * s: uniform in [b - s, b + s).
inline float spread(float base, float s) { return base - s + 2.0f * random01() * s; }

// Turns a rate per second into a step per update; framePeriod is in milliseconds. With a period of
// 20, a speed of 50 becomes 1 per update. The period is read when a setter runs, so stored steps
// don't follow a later change.
inline float perSecond(float v) { return v * framePeriod / 1000.0f; }

const float TWO_PI = 6.283184f;

}  // namespace

// Zeroing the whole object makes both array pointers null, so the release() inside the first
// allocate() has nothing to delete. The members must stay plain data for this to work.
ParticleSystem::ParticleSystem() { std::memset((void*)this, 0, sizeof *this); }

ParticleSystem::~ParticleSystem() { release(); }

// Call this before setup() and the setters: release() zeroes the whole object, settings included.
// With n of 0, or when memory for the particles runs out, capacity stays 0. The trail array is
// optional; without it sprites are drawn at their current state, with no blending.
void ParticleSystem::allocate(unsigned n) {
    release();
    if (n == 0) return;
    Particle* array = new (std::nothrow) Particle[n];
    if (!array) return;
    std::memset((void*)array, 0, sizeof(Particle) * n);
    particles = array;
    capacity = n;
    previous = new (std::nothrow) ParticleTrail[n];
    if (previous) std::memset((void*)previous, 0, sizeof(ParticleTrail) * n);
}

void ParticleSystem::release() {
    delete[] particles;
    delete[] previous;
    std::memset((void*)this, 0, sizeof *this);
}

// Emission does not begin here: dead is left at capacity until restart() sets it to 0 and rewinds
// the counters.
void ParticleSystem::setup(uint32_t texture_, uint32_t extraFlags, float spriteSize, float emitRate) {
    texture = texture_;
    flags = extraFlags | PARTICLE_SPHERE | PARTICLE_ATTRACT | PARTICLE_ACCELERATE;
    halfSize = spriteSize / 2.0f;
    emitPerFrame = emitRate * framePeriod / 1000.0f;
    dead = capacity;
}

// Old particles need no clearing, since update() and draw() read only slots below emitted and each
// slot is spawned anew as emitted passes it.
void ParticleSystem::restart() {
    emitAccumulator = 0.0f;
    emitted = 0;
    dead = 0;
}

// Fills slot i from the emitter settings but leaves alive to the caller. The fresh mark stops
// drawing from blending between the slot's former particle and the new one.
void ParticleSystem::spawn(unsigned i) {
    Particle& p = particles[i];
    if (previous) previous[i].fresh = 1;
    if (flags & PARTICLE_SPHERE) {
        float ax = random01() * TWO_PI;
        float ay = random01() * TWO_PI;
        float az = random01() * TWO_PI;
        float r = positionSpread.x;
        // The offset starts on the x axis and the velocity on the y axis. Turning the velocity
        // about x first keeps it at right angles to the offset, and the shared z and y turns
        // preserve that, so particles set off sideways around the emitter. Only positionSpread.x
        // and the y parts of velocity and velocitySpread count here.
        p.position = Vec3(2.0f * random01() * r - r, 0.0f, 0.0f);
        p.position.rotateZ(az).rotateY(ay);
        p.position += emitterPosition;
        p.velocity = Vec3(0.0f, spread(velocity.y, velocitySpread.y), 0.0f);
        p.velocity.rotateX(ax).rotateZ(az).rotateY(ay);
    } else {
        p.position.x = spread(emitterPosition.x, positionSpread.x);
        p.position.y = spread(emitterPosition.y, positionSpread.y);
        p.position.z = spread(emitterPosition.z, positionSpread.z);
        p.velocity.x = spread(velocity.x, velocitySpread.x);
        p.velocity.y = spread(velocity.y, velocitySpread.y);
        p.velocity.z = spread(velocity.z, velocitySpread.z);
    }
    p.color.r = spread(startColor.r, colorSpread.r);
    p.color.g = spread(startColor.g, colorSpread.g);
    p.color.b = spread(startColor.b, colorSpread.b);
    p.color.a = spread(startColor.a, colorSpread.a);
    p.colorChange.r = spread(colorChange.r, colorChangeSpread.r);
    p.colorChange.g = spread(colorChange.g, colorChangeSpread.g);
    p.colorChange.b = spread(colorChange.b, colorChangeSpread.b);
    p.colorChange.a = spread(colorChange.a, colorChangeSpread.a);
}

void ParticleSystem::update() {
    if (isFinished()) return;

    if (emitted < capacity) {
        uint32_t first = emitted;
        // The accumulator carries fractions between updates: at 0.4 per update it reads 0.4, 0.8,
        // 1.2, so the first particle appears on the third. It can overshoot capacity, hence the
        // bound in the loop and the clamp after it.
        emitAccumulator += emitPerFrame;
        emitted = (uint32_t)emitAccumulator;
        for (uint32_t i = first; i < emitted && i < capacity; i++) {
            spawn(i);
            particles[i].alive = 1;
        }
        if (emitted >= capacity) emitted = capacity;
    }

    const bool box = (flags & PARTICLE_BOX) != 0;
    const bool respawn = (flags & PARTICLE_RESPAWN) != 0;
    const bool accelerate = (flags & PARTICLE_ACCELERATE) != 0;
    const bool attract = (flags & PARTICLE_ATTRACT) != 0;
    const float pull = attract ? acceleration.length() : 0.0f;

    for (uint32_t i = 0; i < emitted; i++) {
        Particle& p = particles[i];
        if (p.alive != 1) continue;

        // Alpha doubles as remaining life. The tests see the state left by the previous update,
        // before this one moves the particle.
        bool dies = p.color.a < 0.0f;
        if (!dies && box) {
            const Vec3& q = p.position;
            // Negating the inside test makes a NaN coordinate count as outside too.
            dies = !(q.x >= boxMin.x && q.x <= boxMax.x && q.y >= boxMin.y && q.y <= boxMax.y &&
                     q.z >= boxMin.z && q.z <= boxMax.z);
        }
        if (dies) {
            if (respawn) {
                // A respawned particle keeps its slot and alive mark, is not counted in dead, and
                // goes on to move in this same update.
                spawn(i);
            } else {
                dead++;
                p.alive = 0;
                continue;
            }
        }

        p.position += p.velocity;
        p.color += p.colorChange;
        if (accelerate) {
            if (attract) {
                Vec3 d = p.position - emitterPosition;
                float distance = d.length();
                // The pull has the same strength at any distance. For d = (0, 3, 4) and a pull of
                // 0.1, distance is 5 and velocity changes by (0, -0.06, -0.08).
                if (distance > 0.0f) p.velocity -= d * (pull / distance);  // no pull at the emitter itself
            } else {
                p.velocity += acceleration;
            }
        }
    }
}

// Call this before update(): it stores the state to blend from and clears the fresh marks, which
// spawn() then sets again for slots reused during the step.
void ParticleSystem::keepPrevious() {
    if (!previous) return;
    for (uint32_t i = 0; i < capacity; i++) {
        previous[i].position = particles[i].position;
        previous[i].color = particles[i].color;
        previous[i].fresh = 0;
    }
}

// Blends from the kept state at f = 0 to the current one at f = 1: x going from 2 to 4 is drawn at
// 2.5 for f = 0.25.
Vec3 ParticleSystem::drawnPosition(unsigned i, float f) const {
    const Particle& p = particles[i];
    if (f >= 1.0f || !previous || previous[i].fresh) return p.position;
    const Vec3& a = previous[i].position;
    return a + (p.position - a) * f;
}

Color4 ParticleSystem::drawnColor(unsigned i, float f) const {
    const Particle& p = particles[i];
    if (f >= 1.0f || !previous || previous[i].fresh) return p.color;
    const Color4& a = previous[i].color;
    return Color4(a.r + (p.color.r - a.r) * f, a.g + (p.color.g - a.g) * f, a.b + (p.color.b - a.b) * f,
                  a.a + (p.color.a - a.a) * f);
}

void ParticleSystem::draw() { draw(1.0f); }

void ParticleSystem::draw(float f) {
    if (isFinished()) return;

    gl.PushMatrix();
    gl.LoadIdentity();
    bindTexture(texture);
    static const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Where fog applies, a black fog colour darkens sprites instead of tinting them with the
    // scene's fog.
    gl.Fogfv(GL_FOG_COLOR, none);

    const bool fade = (flags & PARTICLE_DISTANCE_FADE) != 0;
    const float h = halfSize;
    const Vec3 eye = camera.position;
    // Each sprite is the strip top right, top left, bottom right, bottom
    // left, sent as its two triangles in strip order; all sprites share one
    // batch, which llvmpipe draws many times faster than a strip per sprite
    // and which rasterises the very same triangles.
    gl.Begin(GL_TRIANGLES);
    for (uint32_t i = 0; i < emitted; i++) {
        if (particles[i].alive != 1) continue;
        const Vec3 position = drawnPosition(i, f);
        const Color4 color = drawnColor(i, f);
        // The centre is taken to eye space here while the GL matrix is identity, so corners offset
        // in x and y at one depth always face the viewer.
        Vec3 e = transformPoint(camera.modelview, position);
        if (fade) {
            float a = color.a;
            float distance = (position - eye).length();
            // Alpha holds the fade distance in this mode: with a = 200, a sprite 50 away gets
            // 0.75, and one at 200 gets 0. It must not be zero.
            gl.Color4f(color.r, color.g, color.b, (a - distance) / a);
        } else {
            gl.Color4fv(&color.r);
        }
        const float right = e.x + h, left = e.x - h, top = e.y + h, bottom = e.y - h;
        gl.TexCoord2f(1.0f, 1.0f);
        gl.Vertex3f(right, top, e.z);
        gl.TexCoord2f(0.0f, 1.0f);
        gl.Vertex3f(left, top, e.z);
        gl.TexCoord2f(1.0f, 0.0f);
        gl.Vertex3f(right, bottom, e.z);
        gl.TexCoord2f(1.0f, 0.0f);
        gl.Vertex3f(right, bottom, e.z);
        gl.TexCoord2f(0.0f, 1.0f);
        gl.Vertex3f(left, top, e.z);
        gl.TexCoord2f(0.0f, 0.0f);
        gl.Vertex3f(left, bottom, e.z);
    }
    gl.End();

    applyClearColor();
    gl.PopMatrix();
}

// Gathers the live particles at the emitter and flings them out. Unlike the setters' values, speed
// is per update, up to that much either way on each axis.
void ParticleSystem::burst(float speed, float colorFactor, bool stopRespawn) {
    if (isFinished()) return;
    if (stopRespawn) flags &= ~(uint32_t)PARTICLE_RESPAWN;
    for (uint32_t i = 0; i < emitted; i++) {
        Particle& p = particles[i];
        if (p.alive != 1) continue;
        p.position = emitterPosition;
        p.velocity.x = (2.0f * random01() - 1.0f) * speed;
        p.velocity.y = (2.0f * random01() - 1.0f) * speed;
        p.velocity.z = (2.0f * random01() - 1.0f) * speed;
        p.color.scale(colorFactor);
        // A factor of 2 halves the alpha step, so the fade slows down; the factor must not be
        // zero.
        p.colorChange.a /= colorFactor;
        // Without this mark the next blended draw would streak each sprite from its old place to
        // the emitter.
        if (previous) previous[i].fresh = 1;
    }
}

// Needs allocate() first. All slots are live at once, so update() never emits and only respawns
// stars that leave the box.
void ParticleSystem::setupStarField(uint32_t texture_, float spriteSize, float speedZ, float minX, float maxX,
                                    float minY, float maxY, float minZ, float maxZ, float fadeDistance) {
    texture = texture_;
    flags = PARTICLE_RESPAWN | PARTICLE_BOX | PARTICLE_DISTANCE_FADE;
    halfSize = spriteSize / 2.0f;
    emitPerFrame = 0.0f;
    dead = 0;
    emitted = capacity;
    setBox(minX, maxX, minY, maxY, minZ, maxZ);
    setVelocity(0.0f, 0.0f, speedZ);
    setStartColor(1.0f, 1.0f, 1.0f, fadeDistance);
    Vec3 center((minX + maxX) / 2.0f, (minY + maxY) / 2.0f, (minZ + maxZ) / 2.0f);
    Vec3 half((maxX - minX) / 2.0f, (maxY - minY) / 2.0f, (maxZ - minZ) / 2.0f);
    // The first spawn spreads stars through the whole box. Afterwards the emitter shrinks to the
    // face they enter by: with z from -100 to 0 and a positive speedZ, later stars start at z =
    // -100. At zero speed the whole box stays in use.
    emitterPosition = center;
    positionSpread = half;
    for (uint32_t i = 0; i < capacity; i++) {
        spawn(i);
        particles[i].alive = 1;
    }
    if (speedZ > 0.0f) {
        emitterPosition = Vec3(center.x, center.y, minZ);
        positionSpread = Vec3(half.x, half.y, 0.0f);
    } else if (speedZ < 0.0f) {
        emitterPosition = Vec3(center.x, center.y, maxZ);
        positionSpread = Vec3(half.x, half.y, 0.0f);
    }
}

// This point is also the centre of attraction, so moving it redirects particles already in flight.
void ParticleSystem::setEmitterPosition(float x, float y, float z) { emitterPosition = Vec3(x, y, z); }
void ParticleSystem::setStartColor(float r, float g, float b, float a) { startColor = Color4(r, g, b, a); }
void ParticleSystem::setColorSpread(float r, float g, float b, float a) { colorSpread = Color4(r, g, b, a); }
// A negative alpha rate sets the lifetime: from alpha 1 at -0.5 per second, a particle lasts about
// two seconds.
void ParticleSystem::setColorChange(float r, float g, float b, float a) {
    colorChange = Color4(perSecond(r), perSecond(g), perSecond(b), perSecond(a));
}
void ParticleSystem::setColorChangeSpread(float r, float g, float b, float a) {
    colorChangeSpread = Color4(perSecond(r), perSecond(g), perSecond(b), perSecond(a));
}
void ParticleSystem::setEmitRadius(float r) { positionSpread.x = r; }
void ParticleSystem::setSpeedSpread(float s) { velocitySpread.y = perSecond(s); }
// update() uses the length of this vector, so the sign of a is lost.
void ParticleSystem::setAttraction(float a) { acceleration.x = perSecond(a); }
void ParticleSystem::setEmitSpread(float x, float y, float z) { positionSpread = Vec3(x, y, z); }
void ParticleSystem::setVelocity(float x, float y, float z) {
    velocity = Vec3(perSecond(x), perSecond(y), perSecond(z));
}
// Each minimum must not exceed its maximum, or every particle counts as outside. The box matters
// only with PARTICLE_BOX set.
void ParticleSystem::setBox(float minX, float maxX, float minY, float maxY, float minZ, float maxZ) {
    boxMin = Vec3(minX, minY, minZ);
    boxMax = Vec3(maxX, maxY, maxZ);
}
