// The particle system: the one effect class of the production (emitters,
// glows and the star fields alike).
//
// A fixed array of particles, an emitter that releases them at a steady rate
// (spherical around emitterPosition, or spread in a box), one simulation step
// per update() and camera-facing textured squares in draw(). Rates are given
// per second by the callers and turned into per-update amounts when they are
// set (x framePeriod / 1000, base/clock.h); the simulation has no clock of its
// own.
//
// Random numbers come from random01 (math/vec.h) in a fixed order (see
// spawn in particles.cpp), so every run places its particles identically.
// spread(b, s) = b - s + 2 * random01 * s.
//
// The system is finished, and ignores update, draw and burst, while
// dead >= capacity; a never-allocated or released system (capacity 0) is
// finished. setup() leaves it finished until restart().
//
// The attraction step pulls a particle toward emitterPosition by the length
// of acceleration; a particle exactly at the emitter gets no pull that update.
//
// Ownership: the system owns its particle array (allocate .. release); the
// sprite texture belongs to the texture archive. draw() needs the camera's
// modelview of the picture (math/camera.h: look, or a render's showPose) and leaves blending,
// depth writes and texturing to the caller.
#pragma once

#include <cstdint>

#include "math/vec.h"

enum {
    PARTICLE_RESPAWN       = 0x01,  // a dying particle is re-emitted at once in its slot
    PARTICLE_ACCELERATE    = 0x02,  // each update ends with the acceleration step
    PARTICLE_ATTRACT       = 0x04,  // the acceleration step pulls toward emitterPosition
    PARTICLE_BOX           = 0x08,  // dies outside boxMin..boxMax (faces inside)
    PARTICLE_DISTANCE_FADE = 0x10,  // drawn alpha (a - distance to camera) / a
    PARTICLE_SPHERE        = 0x20,  // spherical emission around emitterPosition
};

// A particle as the update before the last left it (keepPrevious), for
// pictures drawn between two updates. fresh: emitted, re-emitted or burst
// since then, drawn where it is now rather than sliding from its old place.
struct ParticleTrail {
    Vec3 position;
    Color4 color;
    uint8_t fresh;
};

struct Particle {
    Vec3 position;
    Vec3 velocity;       // per update
    Color4 color;        // alpha below 0 kills the particle
    Color4 colorChange;  // per update
    uint8_t alive;       // 1 while simulated and drawn
};

class ParticleSystem {
public:
    ParticleSystem();
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // release, then an array of n particles (all fields zero). When memory
    // runs out the system stays released (capacity 0, finished).
    void allocate(unsigned n);
    void release();
    // flags = extraFlags | SPHERE | ATTRACT | ACCELERATE; leaves the system finished.
    void setup(uint32_t texture, uint32_t extraFlags, float spriteSize, float emitRate);
    void restart();
    void update();
    void draw();
    // The picture at share f of the last update (0: as keepPrevious found
    // it, 1: as it is; fresh particles as they are): positions and colours
    // blended, the same particles drawn. draw() is draw(1).
    void draw(float f);
    // Where particle i is drawn at share f (its position at f >= 1).
    Vec3 drawnPosition(unsigned i, float f) const;
    Color4 drawnColor(unsigned i, float f) const;
    // Keeps every particle as it is now as the start of the next blend; an
    // owner calls it at the start of each of its updates, whether the system
    // moves in it or not. Touches nothing the simulation reads.
    void keepPrevious();
    void burst(float speed, float colorFactor, bool stopRespawn);
    bool isFinished() const { return dead >= capacity; }
    unsigned liveCount() const { return emitted - dead; }
    void setupStarField(uint32_t texture, float spriteSize, float speedZ, float minX, float maxX, float minY,
                        float maxY, float minZ, float maxZ, float fadeDistance);

    void setEmitterPosition(float x, float y, float z);
    void setStartColor(float r, float g, float b, float a);
    void setColorSpread(float r, float g, float b, float a);
    void setColorChange(float r, float g, float b, float a);        // per second
    void setColorChangeSpread(float r, float g, float b, float a);  // per second
    void setEmitRadius(float r);                                    // positionSpread.x
    void setSpeedSpread(float s);                                   // velocitySpread.y, per second
    void setAttraction(float a);                                    // acceleration.x, per second
    void setEmitSpread(float x, float y, float z);                  // positionSpread
    void setVelocity(float x, float y, float z);                    // per second
    void setBox(float minX, float maxX, float minY, float maxY, float minZ, float maxZ);

    // Fills slot i afresh (position, velocity, colour, colour change); alive
    // is left to the caller.
    void spawn(unsigned i);

    float emitAccumulator;  // fractional particles emitted since restart
    uint32_t capacity;
    Particle* particles;    // owned
    ParticleTrail* previous;  // owned, one per particle; null when memory ran out
    uint32_t texture;       // sprite; not owned
    float halfSize;         // half the sprite side, eye-space units
    uint32_t emitted;       // slots 0 .. emitted - 1 in use; <= capacity
    uint32_t dead;          // died without respawn
    float emitPerFrame;
    uint32_t flags;
    Vec3 acceleration;      // per update; only its length with PARTICLE_ATTRACT
    Vec3 boxMin;
    Vec3 boxMax;
    Vec3 emitterPosition;   // centre of emission and of attraction
    Vec3 velocity;          // base velocity of new particles, per update
    Color4 startColor;
    Color4 colorChange;     // per update
    Vec3 positionSpread;    // x: emission radius in spherical mode
    Vec3 velocitySpread;    // y: speed spread in spherical mode
    Color4 colorSpread;
    Color4 colorChangeSpread;
};
