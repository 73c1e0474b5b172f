// Particle system: emission rate, death rules, respawn, burst, attraction,
// move-then-accelerate, setters, the order of random draws, star fields and
// sprite drawing (corner order, fade, black clear and fog colours).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "app/engine.h"
#include "base/clock.h"
#include "fx/particles.h"
#include "gfx/glstate.h"
#include "gfx/lights.h"
#include "math/camera.h"
#include "support/gl_context.h"
#include "support/hand_random.h"

namespace {

// Takes exactly one draw and spreads it evenly over base - s to base + s. With base 0.5 and s 0.1,
// a draw of 0.25 gives 0.5 - 0.1 + 0.05 = 0.45.
float handSpread(HandRandom& r, float base, float s) { return base - s + 2.0f * r.next() * s; }

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class Particles : public testing::Test {
protected:
    // The hand-worked numbers below hold at 30 updates a second, so the rate must be set before a
    // setter converts a per-second amount: 60 per second becomes 2 per update.
    void SetUp() override { setFrameRate(UPDATES_PER_SECOND); }
};

// One slot, emitted on the first update, with the given flags and colours.
void oneParticle(ParticleSystem& ps, uint32_t flags, const Color4& start, const Color4& change) {
    // allocate() zeroes every field, so it has to come before any other setting.
    ps.allocate(1);
    ps.setup(0, 0, 1.0f, 0.0f);
    // Assigned after setup(), which adds SPHERE, ATTRACT and ACCELERATE to whatever it is given.
    // The assignment leaves just the flags the caller asked for.
    ps.flags = flags;
    ps.startColor = start;
    ps.colorChange = change;
    ps.restart();
    // One whole particle per update, written directly so that it does not depend on the frame
    // period. With a capacity of one, emission is over after the first update.
    ps.emitPerFrame = 1.0f;
}

// The fraction of a particle left over in one update counts towards the next: 13.33, 26.67 and 40
// give totals of 13, 26 and 40.
TEST_F(Particles, EmissionFollowsTheRateAcrossUpdates) {
    ParticleSystem ps;
    ps.allocate(200);
    // Alpha 1 with no colour change keeps the particles from dying, so the counts below show
    // emission alone.
    ps.setStartColor(1, 1, 1, 1);
    ps.setup(7, PARTICLE_RESPAWN, 2.0f, 400.0f);
    EXPECT_NEAR(ps.emitPerFrame, 13.333333f, 1e-5f);
    // setup() leaves dead equal to capacity, which reads as finished. Updates do nothing until
    // restart() is called.
    EXPECT_TRUE(ps.isFinished());
    ps.update();  // finished: nothing happens
    EXPECT_EQ(ps.emitted, 0u);

    ps.restart();
    // Fifteen steps of 13.33 would make 200, but rounding leaves the sum just short, hence 199 and
    // the last particle one update later. The repeated 200 shows emission stopping at the
    // capacity.
    const unsigned expected[] = {13, 26, 40, 53, 66, 80, 93, 106, 120, 133, 146, 160, 173, 186, 199, 200, 200};
    for (unsigned want : expected) {
        ps.update();
        EXPECT_EQ(ps.emitted, want);
    }
    for (unsigned i = 0; i < ps.capacity; i++) EXPECT_EQ(ps.particles[i].alive, 1) << i;
    EXPECT_EQ(ps.liveCount(), 200u);

    // The accumulator is cleared along with the count. A leftover fraction could otherwise tip the
    // first update from 13 to 14.
    ps.restart();
    EXPECT_EQ(ps.emitted, 0u);
    EXPECT_EQ(ps.emitAccumulator, 0.0f);
    ps.update();
    EXPECT_EQ(ps.emitted, 13u);
}

TEST_F(Particles, SetupAndSettersConvertPerSecondAmounts) {
    ParticleSystem ps;
    ps.allocate(4);
    ps.setup(9, PARTICLE_RESPAWN | PARTICLE_BOX, 3.0f, 60.0f);
    EXPECT_EQ(ps.texture, 9u);
    // Only RESPAWN and BOX were passed in. The other three are already there before any setter has
    // run, so they come from setup() itself.
    EXPECT_EQ(ps.flags, (uint32_t)(PARTICLE_RESPAWN | PARTICLE_BOX | PARTICLE_SPHERE | PARTICLE_ATTRACT |
                                   PARTICLE_ACCELERATE));
    EXPECT_EQ(ps.halfSize, 1.5f);
    EXPECT_NEAR(ps.emitPerFrame, 2.0f, 1e-5f);
    EXPECT_EQ(ps.dead, 4u);

    // Seconds per update, about 1/30. It turns the alpha change of -30 per second into -1 per
    // update.
    const float k = framePeriod / 1000.0f;
    ps.setVelocity(30, 60, -90);
    ps.setColorChange(3, 6, 9, -30);
    ps.setColorChangeSpread(1, 2, 3, 4);
    ps.setEmitSpread(1, 2, 3);
    ps.setEmitRadius(5);
    ps.setSpeedSpread(15);
    // Filled in whole before setAttraction(), to show that the setter replaces x alone: x becomes
    // 60 * k = 2 while y keeps its 8.
    ps.acceleration = Vec3(7, 8, 9);
    ps.setAttraction(60);
    ps.setEmitterPosition(1, 2, 3);
    ps.setStartColor(0.1f, 0.2f, 0.3f, 0.4f);
    ps.setColorSpread(0.5f, 0.6f, 0.7f, 0.8f);
    ps.setBox(-1, 1, -2, 2, -3, 3);

    EXPECT_NEAR(ps.velocity.x, 1.0f, 1e-5f);
    EXPECT_NEAR(ps.velocity.y, 2.0f, 1e-5f);
    EXPECT_NEAR(ps.velocity.z, -3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(ps.colorChange.a, -30 * k);
    EXPECT_FLOAT_EQ(ps.colorChange.g, 6 * k);
    EXPECT_FLOAT_EQ(ps.colorChangeSpread.r, 1 * k);
    EXPECT_FLOAT_EQ(ps.colorChangeSpread.a, 4 * k);
    // setEmitRadius writes x only, after setEmitSpread.
    EXPECT_EQ(ps.positionSpread.x, 5.0f);
    EXPECT_EQ(ps.positionSpread.y, 2.0f);
    EXPECT_EQ(ps.positionSpread.z, 3.0f);
    // The speed spread goes to y only, the axis along which a spherical spawn lays its velocity
    // before turning it.
    EXPECT_FLOAT_EQ(ps.velocitySpread.y, 15 * k);
    EXPECT_EQ(ps.velocitySpread.x, 0.0f);
    EXPECT_FLOAT_EQ(ps.acceleration.x, 60 * k);
    EXPECT_EQ(ps.acceleration.y, 8.0f);
    EXPECT_EQ(ps.emitterPosition.z, 3.0f);
    EXPECT_EQ(ps.startColor.a, 0.4f);
    EXPECT_EQ(ps.colorSpread.b, 0.7f);
    EXPECT_EQ(ps.boxMin.y, -2.0f);
    EXPECT_EQ(ps.boxMax.x, 1.0f);
    EXPECT_EQ(ps.boxMax.z, 3.0f);

    ps.allocate(2);  // zeroes every field
    EXPECT_EQ(ps.flags, 0u);
    EXPECT_EQ(ps.velocity.x, 0.0f);
    EXPECT_EQ(ps.capacity, 2u);
    // dead is 0 against a capacity of 2, so a freshly allocated system does not count as finished.
    // It does so only once setup() has raised dead to the capacity.
    EXPECT_FALSE(ps.isFinished());
}

// An update tests alpha before it applies the change, so a particle that falls below zero is still
// there until the next update. From 0.5 by -0.25 the values after three updates are 0.25, 0 and
// -0.25, and the particle is alive after the third because the test saw 0.
TEST_F(Particles, AlphaBelowZeroKillsZeroDoesNot) {
    struct Case {
        const char* what;
        float startAlpha, alphaChange;
        unsigned updates;
        unsigned dead;
    } cases[] = {
        {"alpha exactly 0 stays alive", 0.0f, 0.0f, 5, 0},
        {"alpha reaching exactly 0 stays alive", 0.5f, -0.25f, 3, 0},
        {"alpha -0.0001 is drawn once more", 0.0001f, -0.0002f, 1, 0},
        {"and dies at the next update", 0.0001f, -0.0002f, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystem ps;
        oneParticle(ps, 0, Color4(1, 1, 1, c.startAlpha), Color4(0, 0, 0, c.alphaChange));
        for (unsigned i = 0; i < c.updates; i++) ps.update();
        EXPECT_EQ(ps.dead, c.dead);
        EXPECT_EQ(ps.particles[0].alive, c.dead ? 0 : 1);
        // With one slot, a single death is enough to finish the system.
        EXPECT_EQ(ps.isFinished(), c.dead == 1);
        EXPECT_EQ(ps.liveCount(), 1u - c.dead);
    }
}

// A particle that dies and is respawned moves and changes colour in that
// same update, as a new one does: it is never drawn standing on its spawn
// point. It dies by its alpha or by leaving the box.
TEST_F(Particles, RespawnedParticleMovesInTheSameUpdate) {
    // The update counts come from tracing each case. By alpha: 0.5 falls to -0.25 in update 1, and
    // update 2 respawns it. By the box: x is 1, then 2, which is past 1.5, and update 3 respawns
    // it.
    struct Case {
        const char* what;
        uint32_t flags;
        Color4 change;
        unsigned updates;  // the last one respawns
    } cases[] = {
        {"alpha below zero", PARTICLE_RESPAWN, Color4(0, 0, 0, -0.75f), 2},
        {"out of the box", PARTICLE_RESPAWN | PARTICLE_BOX, Color4(0, 0, 0, 0), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystem ps;
        oneParticle(ps, c.flags, Color4(1, 1, 1, 0.5f), c.change);
        // Ignored in the first case, which lacks the BOX flag. The limit of 1.5 lies between the
        // first step and the second.
        ps.setBox(-0.5f, 1.5f, -1, 1, -1, 1);
        ps.emitterPosition = Vec3(0, 0, 0);  // spreads 0: spawned here, one unit a step along x
        ps.velocity = Vec3(1, 0, 0);
        for (unsigned i = 0; i < c.updates; i++) ps.update();
        const Particle& p = ps.particles[0];
        EXPECT_EQ(ps.dead, 0u);
        EXPECT_EQ(p.alive, 1);
        // One step from the spawn point. A particle that waited for the next update would still be
        // at 0, and one that had not been respawned would be at 2 or more.
        EXPECT_EQ(p.position.x, 1.0f);
        EXPECT_EQ(p.color.a, 0.5f + c.change.a);
    }
}

TEST_F(Particles, BoxFacesAreInside) {
    struct Case {
        Vec3 at;
        bool survives;
    } cases[] = {
        {Vec3(1, 0, 0), true},      {Vec3(-1, -2, -3), true},     {Vec3(1, 2, 3), true},
        {Vec3(1.0001f, 0, 0), false}, {Vec3(0, -2.0001f, 0), false}, {Vec3(0, 0, 3.0001f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.y << " " << c.at.z);
        ParticleSystem ps;
        // No RESPAWN here, so a death stays visible in dead instead of being made good at once.
        oneParticle(ps, PARTICLE_BOX, Color4(1), Color4(0));
        ps.setBox(-1, 1, -2, 2, -3, 3);
        ps.emitterPosition = c.at;  // spreads 0: spawned exactly here, velocity 0
        ps.update();
        // The first update spawns the particle; the second finds it where it was put and applies
        // the box test.
        ps.update();
        EXPECT_EQ(ps.dead, c.survives ? 0u : 1u);
    }
}

// A respawn reuses the slot within the same update, so dead must not grow. If it did, it would
// reach the capacity and the system would stop while it should go on.
TEST_F(Particles, RespawnKeepsDeadAtZero) {
    ParticleSystem ps;
    ps.allocate(20);
    ps.setStartColor(1, 1, 1, 0.5f);
    ps.setColorChange(0, 0, 0, -9);  // about -0.3 per update: dies every other update
    // About ten a update, so the 20 slots are filled within the first few of the 60 updates below.
    ps.setup(0, PARTICLE_RESPAWN, 1.0f, 300.0f);
    ps.restart();
    for (int i = 0; i < 60; i++) {
        ps.update();
        EXPECT_EQ(ps.dead, 0u);
        EXPECT_EQ(ps.liveCount(), ps.emitted);
        EXPECT_FALSE(ps.isFinished());
    }
    EXPECT_EQ(ps.emitted, 20u);
    // Without respawn the same system dies out and finishes.
    ps.flags &= ~(uint32_t)PARTICLE_RESPAWN;
    // Ten updates are more than enough: from at most 0.5, at 0.3 per update, alpha is below zero
    // after two steps and the particle dies on the third.
    for (int i = 0; i < 10; i++) ps.update();
    EXPECT_TRUE(ps.isFinished());
    EXPECT_EQ(ps.dead, 20u);
    EXPECT_EQ(ps.liveCount(), 0u);
}

TEST_F(Particles, BurstScattersFromTheEmitterAndFinishes) {
    ParticleSystem ps;
    ps.allocate(10);
    // Scatters the spawn points, so that the burst moving the particles back to the emitter can be
    // seen.
    ps.setEmitRadius(1.0f);
    ps.setStartColor(0.2f, 0.4f, 0.6f, 1.0f);
    ps.setColorChange(0, 0, 0, -3);  // -0.1 per update
    ps.setEmitterPosition(5, 6, 7);
    // A rate of 300 would aim at exactly ten, and a rounding error could then leave the tenth
    // particle for the second update.
    ps.setup(0, PARTICLE_RESPAWN, 1.0f, 330.0f);  // 11 per update: all ten in the first
    ps.restart();
    ps.update();
    ASSERT_EQ(ps.emitted, 10u);
    // Copied, because the burst scales the colour and its change in place.
    Color4 before = ps.particles[3].color;
    float changeBefore = ps.particles[3].colorChange.a;

    // The factor 2.5 multiplies the colour and divides its change, so the fade lasts 2.5 * 2.5 =
    // 6.25 times as long. Passing true switches respawn off, without which the loop below would
    // not see the system finish.
    ps.burst(0.125f, 2.5f, true);
    EXPECT_FALSE(ps.flags & PARTICLE_RESPAWN);
    for (unsigned i = 0; i < 10; i++) {
        const Particle& p = ps.particles[i];
        // Exact equality holds because the burst copies the emitter position instead of computing
        // it.
        EXPECT_EQ(p.position.x, 5.0f);
        EXPECT_EQ(p.position.z, 7.0f);
        for (float v : {p.velocity.x, p.velocity.y, p.velocity.z}) {
            // The velocity is (2 * draw - 1) * 0.125: a draw of 0 gives -0.125, and a draw below 1
            // stays under 0.125.
            EXPECT_GE(v, -0.125f);
            EXPECT_LT(v, 0.125f);
        }
    }
    EXPECT_FLOAT_EQ(ps.particles[3].color.g, before.g * 2.5f);
    EXPECT_FLOAT_EQ(ps.particles[3].color.a, before.a * 2.5f);
    EXPECT_FLOAT_EQ(ps.particles[3].colorChange.a, changeBefore / 2.5f);

    // alpha about 2.25 falling by 0.04: gone after some 57 updates.
    int updates = 0;
    // The limit of 1000 turns a system that does not finish into a failed check instead of an
    // endless loop.
    while (!ps.isFinished() && updates < 1000) {
        ps.update();
        updates++;
    }
    EXPECT_TRUE(ps.isFinished());
    EXPECT_GT(updates, 50);
    EXPECT_LT(updates, 65);
    EXPECT_EQ(ps.liveCount(), 0u);
    // A finished system ignores bursts.
    ps.particles[0].alive = 1;
    // Slot 0 was marked alive by hand while dead still equals the capacity. A burst that looked
    // only at alive would move it to the emitter, so an unchanged position shows that the finished
    // state is tested.
    Vec3 at = ps.particles[0].position;
    ps.burst(1.0f, 2.0f, false);
    EXPECT_EQ(ps.particles[0].position.x, at.x);
    EXPECT_EQ(ps.particles[0].position.y, at.y);
}

TEST_F(Particles, AttractionPullsByTheAccelerationLength) {
    ParticleSystem ps;
    oneParticle(ps, PARTICLE_ACCELERATE | PARTICLE_ATTRACT, Color4(1), Color4(0));
    // From (3, 4) the emitter lies 5 away in direction (-0.6, -0.8). Times the length 0.5 this is
    // a pull of (-0.3, -0.4); the direction of the acceleration vector itself is not used.
    ps.acceleration = Vec3(0.3f, 0.4f, 0);  // length 0.5
    ps.emitterPosition = Vec3(0, 0, 0);
    // Emitted equal to capacity stops update() from spawning over the values set below.
    ps.emitted = 1;  // no emission: place the particle by hand
    Particle& p = ps.particles[0];
    p.alive = 1;
    p.position = Vec3(3, 4, 0);
    p.velocity = Vec3(0);
    p.color = Color4(1);
    p.colorChange = Color4(0);
    ps.update();
    EXPECT_NEAR(p.velocity.x, -0.3f, 1e-6f);
    EXPECT_NEAR(p.velocity.y, -0.4f, 1e-6f);
    // A step moves with the velocity it started with, then accelerates.
    EXPECT_EQ(p.position.x, 3.0f);
    EXPECT_EQ(p.position.y, 4.0f);

    // Without ATTRACT the acceleration is added as it is.
    ps.flags = PARTICLE_ACCELERATE;
    // The particle first moves by (-0.3, -0.4) to (2.7, 3.6), and then the added (0.3, 0.4) brings
    // its velocity back to zero.
    ps.update();
    EXPECT_NEAR(p.velocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.velocity.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.position.x, 2.7f, 1e-6f);
    EXPECT_NEAR(p.position.y, 3.6f, 1e-6f);
}

// A particle on the emitter has a zero offset, and scaling that to unit length would divide by
// zero. The resulting NaN would spread from the velocity to the position on the next step.
TEST_F(Particles, ParticleAtTheEmitterGetsNoPullAndNoNaN) {
    ParticleSystem ps;
    ps.allocate(3);
    ps.setEmitterPosition(1, 2, 3);
    ps.setEmitRadius(0.0f);  // spawned exactly at the emitter, at rest
    ps.setStartColor(1, 1, 1, 1);
    ps.setAttraction(30.0f);
    // setup() switches ATTRACT and ACCELERATE on, so the pull is in force although neither is
    // named here.
    ps.setup(0, PARTICLE_RESPAWN, 1.0f, 90.0f);
    ps.restart();
    for (int i = 0; i < 5; i++) ps.update();
    for (unsigned i = 0; i < ps.emitted; i++) {
        EXPECT_TRUE(finite(ps.particles[i].position)) << i;
        EXPECT_TRUE(finite(ps.particles[i].velocity)) << i;
        EXPECT_EQ(ps.particles[i].position.y, 2.0f);
    }
}

// Each case winds the real generator back and replays its draws by hand. One draw added, dropped
// or swapped in spawn() or burst() changes the values that follow it.
TEST_F(Particles, SpawnDrawsRandomNumbersInTheDocumentedOrder) {
    ParticleSystem ps;
    ps.allocate(2);
    ps.setup(0, 0, 1.0f, 0.0f);
    ps.emitterPosition = Vec3(1, 2, 3);
    ps.positionSpread = Vec3(2, 0.5f, 0.25f);
    ps.velocity = Vec3(0.1f, 0.5f, -0.2f);
    ps.velocitySpread = Vec3(0.05f, 0.25f, 0.125f);
    ps.startColor = Color4(0.5f, 0.6f, 0.7f, 0.8f);
    ps.colorSpread = Color4(0.1f, 0.2f, 0.3f, 0.4f);
    ps.colorChange = Color4(-0.01f, -0.02f, -0.03f, -0.04f);
    ps.colorChangeSpread = Color4(0.001f, 0.002f, 0.003f, 0.004f);

    // Takes eight draws: the colour as r, g, b, a, then its change in the same order. The
    // generator comes in by reference, so the caller's count of draws moves on too.
    auto expectColours = [&](HandRandom& r, const Particle& p) {
        EXPECT_FLOAT_EQ(p.color.r, handSpread(r, 0.5f, 0.1f));
        EXPECT_FLOAT_EQ(p.color.g, handSpread(r, 0.6f, 0.2f));
        EXPECT_FLOAT_EQ(p.color.b, handSpread(r, 0.7f, 0.3f));
        EXPECT_FLOAT_EQ(p.color.a, handSpread(r, 0.8f, 0.4f));
        EXPECT_FLOAT_EQ(p.colorChange.r, handSpread(r, -0.01f, 0.001f));
        EXPECT_FLOAT_EQ(p.colorChange.g, handSpread(r, -0.02f, 0.002f));
        EXPECT_FLOAT_EQ(p.colorChange.b, handSpread(r, -0.03f, 0.003f));
        EXPECT_FLOAT_EQ(p.colorChange.a, handSpread(r, -0.04f, 0.004f));
    };

    {
        SCOPED_TRACE("spherical");
        resetRandom();
        ps.flags = PARTICLE_SPHERE;
        ps.spawn(0);
        HandRandom r;
        // The angles come first, in the order x, y, z. Separate declarators are evaluated left to
        // right, which C++ does not promise for the arguments of a call.
        float ax = r.next() * 6.283184f, ay = r.next() * 6.283184f, az = r.next() * 6.283184f;
        // Only the x spread counts, as a radius: with 2, a draw of 0.75 gives 2 * 0.75 * 2 - 2 =
        // 1. The emitter is added after the turns, so the offset swings around the emitter and not
        // around the origin.
        Vec3 position(2.0f * r.next() * 2.0f - 2.0f, 0, 0);
        position.rotateZ(az).rotateY(ay);
        position += Vec3(1, 2, 3);
        Vec3 velocity(0, handSpread(r, 0.5f, 0.25f), 0);
        // The velocity starts along y, so the turn about x matters here. The position starts on
        // the x axis, where that turn would change nothing.
        velocity.rotateX(ax).rotateZ(az).rotateY(ay);
        const Particle& p = ps.particles[0];
        EXPECT_FLOAT_EQ(p.position.x, position.x);
        EXPECT_FLOAT_EQ(p.position.y, position.y);
        EXPECT_FLOAT_EQ(p.position.z, position.z);
        EXPECT_FLOAT_EQ(p.velocity.x, velocity.x);
        EXPECT_FLOAT_EQ(p.velocity.y, velocity.y);
        EXPECT_FLOAT_EQ(p.velocity.z, velocity.z);
        expectColours(r, p);
        // Three angles, one radius, one speed and eight colour values make 13. Both generators
        // agree on the next number only if spawn() took just as many.
        EXPECT_EQ(random01(), r.next());  // exactly 13 draws were used
    }
    {
        SCOPED_TRACE("box, through update");
        resetRandom();
        // Without SPHERE each axis of position and velocity gets its own draw, six in place of the
        // five above.
        ps.flags = 0;
        ps.restart();
        ps.emitPerFrame = 1.0f;
        ps.update();  // spawns slot 0, then moves it once
        HandRandom r;
        float px = handSpread(r, 1, 2), py = handSpread(r, 2, 0.5f), pz = handSpread(r, 3, 0.25f);
        float vx = handSpread(r, 0.1f, 0.05f), vy = handSpread(r, 0.5f, 0.25f), vz = handSpread(r, -0.2f, 0.125f);
        const Particle& p = ps.particles[0];
        EXPECT_FLOAT_EQ(p.velocity.x, vx);
        EXPECT_FLOAT_EQ(p.velocity.y, vy);
        EXPECT_FLOAT_EQ(p.velocity.z, vz);
        EXPECT_FLOAT_EQ(p.position.x, px + vx);
        EXPECT_FLOAT_EQ(p.position.y, py + vy);
        EXPECT_FLOAT_EQ(p.position.z, pz + vz);
        // A second reader, left at the first colour draw, while r goes on to the end of the spawn.
        HandRandom colours = r;
        // The update has already added one colour change, which is taken off again to get back to
        // the spawned colour.
        Particle unmoved = p;
        unmoved.color.r -= unmoved.colorChange.r;
        unmoved.color.g -= unmoved.colorChange.g;
        unmoved.color.b -= unmoved.colorChange.b;
        unmoved.color.a -= unmoved.colorChange.a;
        for (int i = 0; i < 8; i++) r.next();
        EXPECT_EQ(random01(), r.next());  // 14 draws
        // Colours after one step: spawned colour + change.
        float cr = handSpread(colours, 0.5f, 0.1f);
        // A tolerance is needed because adding and then subtracting a float need not give back the
        // same bits.
        EXPECT_NEAR(unmoved.color.r, cr, 1e-6f);
    }
    {
        SCOPED_TRACE("burst draws x, y, z per particle in slot order");
        // Only slot 0 was spawned, so slot 1 is filled with a copy to give the burst two live
        // particles. dead at 0 keeps the system from counting as finished, which would make the
        // burst do nothing.
        ps.emitted = 2;
        ps.particles[1] = ps.particles[0];
        ps.dead = 0;
        resetRandom();
        ps.burst(0.5f, 1.0f, false);
        HandRandom r;
        for (int i = 0; i < 2; i++) {
            EXPECT_FLOAT_EQ(ps.particles[i].velocity.x, (2.0f * r.next() - 1.0f) * 0.5f);
            EXPECT_FLOAT_EQ(ps.particles[i].velocity.y, (2.0f * r.next() - 1.0f) * 0.5f);
            EXPECT_FLOAT_EQ(ps.particles[i].velocity.z, (2.0f * r.next() - 1.0f) * 0.5f);
        }
    }
}

TEST_F(Particles, StarFieldFillsTheBoxAndRespawnsOnTheEntryFace) {
    ParticleSystem ps;
    ps.allocate(50);
    resetRandom();
    ps.setupStarField(5, 0.25f, -60.0f, -10, 10, -20, 20, 0, 100, 50);
    EXPECT_EQ(ps.texture, 5u);
    // The whole set of flags: unlike setup(), this call leaves SPHERE, ATTRACT and ACCELERATE off,
    // so the stars drift in a straight line.
    EXPECT_EQ(ps.flags, (uint32_t)(PARTICLE_RESPAWN | PARTICLE_BOX | PARTICLE_DISTANCE_FADE));
    EXPECT_EQ(ps.halfSize, 0.125f);
    // The field is filled at once and the rate is 0, so later updates only recycle the stars.
    EXPECT_EQ(ps.emitted, 50u);
    EXPECT_EQ(ps.dead, 0u);
    EXPECT_EQ(ps.emitPerFrame, 0.0f);
    EXPECT_NEAR(ps.velocity.z, -2.0f, 1e-5f);
    // With DISTANCE_FADE the alpha carries the fade distance, not an opacity, which is why it may
    // be far above 1.
    EXPECT_EQ(ps.startColor.a, 50.0f);
    // Slot 1 is the second run of 14 draws over the whole box.
    HandRandom r;
    // Slot 0 used these 14: three for position, three for velocity and eight for colours. Spreads
    // of zero still take their draws.
    for (int i = 0; i < 14; i++) r.next();
    EXPECT_FLOAT_EQ(ps.particles[1].position.x, handSpread(r, 0, 10));
    EXPECT_FLOAT_EQ(ps.particles[1].position.y, handSpread(r, 0, 20));
    EXPECT_FLOAT_EQ(ps.particles[1].position.z, handSpread(r, 50, 50));
    for (unsigned i = 0; i < 50; i++) {
        const Particle& p = ps.particles[i];
        EXPECT_EQ(p.alive, 1);
        EXPECT_EQ(p.color.a, 50.0f);
        EXPECT_GE(p.position.z, 0.0f);
        EXPECT_LT(p.position.z, 100.0f);
    }
    // Negative speed: new stars enter through the maximum-Z face.
    EXPECT_EQ(ps.emitterPosition.z, 100.0f);
    // The fill needed a spread of 50 around z = 50. Afterwards the z spread drops to 0, so
    // respawned stars start on the face itself, while x and y still cover its whole area.
    EXPECT_EQ(ps.positionSpread.z, 0.0f);
    EXPECT_EQ(ps.positionSpread.x, 10.0f);

    // Sixty steps of 2 make 120 units in a box 100 deep, so each star has left and come back at
    // least once.
    for (int i = 0; i < 60; i++) ps.update();
    EXPECT_EQ(ps.dead, 0u);
    for (unsigned i = 0; i < 50; i++) {
        // Inside, or one step out and about to come back through z = 100.
        EXPECT_GE(ps.particles[i].position.z, -2.0f);
        // A respawned star starts at 100 and moves in the same update, so 98 is the highest z left
        // after an update.
        EXPECT_LE(ps.particles[i].position.z, 98.0f + 1e-4f);
    }

    ps.setupStarField(5, 1, 30.0f, -1, 1, -1, 1, 2, 6, 10);
    EXPECT_EQ(ps.emitterPosition.z, 2.0f);
    // At speed 0 there is no entry face, so the emitter stays at the middle, (2 + 6) / 2 = 4, with
    // the half depth 2 as spread.
    ps.setupStarField(5, 1, 0.0f, -1, 1, -1, 1, 2, 6, 10);
    EXPECT_EQ(ps.emitterPosition.z, 4.0f);
    EXPECT_EQ(ps.positionSpread.z, 2.0f);
}

TEST_F(Particles, ReleaseLeavesAnInertSystem) {
    ParticleSystem ps;
    // Capacity and dead are both 0, and equal counts read as finished. That is what lets update()
    // return without storage.
    EXPECT_TRUE(ps.isFinished());  // never allocated
    ps.update();
    ps.allocate(5);
    ps.setup(0, PARTICLE_RESPAWN, 1, 300);
    ps.restart();
    ps.update();
    ps.release();
    EXPECT_EQ(ps.capacity, 0u);
    EXPECT_EQ(ps.particles, nullptr);
    EXPECT_EQ(ps.flags, 0u);
    EXPECT_TRUE(ps.isFinished());
    // The particle pointer is null by now, so these two calls must return before they reach a
    // slot.
    ps.update();
    ps.burst(1, 1, true);
    EXPECT_EQ(ps.emitted, 0u);
}

// ---- Drawing ----------------------------------------------------------------

// glEnd wrapped: when watching, the clear and fog colours in force are kept
// after each batch. The wrapper replaces GL's entry for the whole program
// and calls the real one.
struct DrawState {
    // Off by default, so batches drawn by other tests in the program pass through without queries.
    // Each watched batch overwrites the colours of the one before.
    bool watch;
    int batches;
    GLfloat clear[4], fog[4];
} drawState;

}  // namespace

// Needs C linkage and a place outside the unnamed namespace, or the dynamic linker would not match
// it to GL's symbol.
extern "C" void glEnd(void) {
    // RTLD_NEXT searches the objects after this one. An ordinary lookup could find this wrapper
    // again and recurse without end. The result is kept, so the search runs once.
    static void (*realEnd)(void) = (void (*)(void))dlsym(RTLD_NEXT, "glEnd");
    // The real call goes first because GL rejects glGet queries between glBegin and glEnd.
    realEnd();
    if (!drawState.watch) return;
    drawState.batches++;
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, drawState.clear);
    gl.GetFloatv(GL_FOG_COLOR, drawState.fog);
}

namespace {

struct Sprite {
    float x[4], y[4];
    float s[4], t[4];
    float alpha;
};

// Side of the viewport in pixels. Feedback reports window coordinates, so x / 32 - 1 turns them
// back into -1 to 1: pixel 8 becomes -0.75.
const int VIEW = 64;

// Sprites as GL receives them: each strip arrives as two triangles in
// feedback; the four distinct corners are collected per particle.
std::vector<std::vector<float>> feedbackVertices(const std::function<void()>& draw) {
    static GLfloat buffer[1 << 16];
    // The size is counted in floats, not bytes, and GL wants the buffer set before feedback mode
    // is entered.
    glFeedbackBuffer(sizeof buffer / sizeof buffer[0], GL_3D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number if the
    // buffer overflowed; the loop then does not run and the result is empty.
    GLint n = glRenderMode(GL_RENDER);
    std::vector<std::vector<float>> vertices;
    GLint i = 0;
    while (i < n) {
        GLint token = (GLint)buffer[i++];
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected token " << token;
            break;
        }
        GLint count = (GLint)buffer[i++];
        // A vertex is 11 floats: x, y, z, then r, g, b, a, then four texture coordinates. Hence
        // index 6 is alpha, and 7 and 8 are the texture s and t.
        for (GLint v = 0; v < count; v++, i += 11) vertices.push_back(std::vector<float>(buffer + i, buffer + i + 11));
    }
    return vertices;
}

class ParticleDraw : public Particles {
protected:
    void SetUp() override {
        Particles::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no GL call there runs
        // without a context.
        ASSERT_TRUE(openTestGLContext(VIEW, VIEW)) << "no GL context";
        initGL();
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        // An identity view: world coordinates are eye coordinates.
        for (int i = 0; i < 16; i++) camera.modelview[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
};

TEST_F(ParticleDraw, SpritesFaceTheViewerAndFadeWithDistance) {
    ParticleSystem ps;
    ps.allocate(4);
    ps.setupStarField(3, 0.1f, 0.0f, -1, 1, -1, 1, -1, 1, 1.0f);  // alpha 1 = fade distance 1
    camera.position = Vec3(-0.75f, 0, -0.5f);
    const float distance[4] = {0.0f, 0.5f, 1.0f, 1.5f};
    // The sprites stand at x = -0.75, -0.25, 0.25 and 0.75. With a half size of 0.05 none is
    // clipped, which would change the vertex count.
    for (int i = 0; i < 4; i++) ps.particles[i].position = Vec3(-0.75f + distance[i], 0.0f, -0.5f);

    setClearColor(0.1f, 0.2f, 0.3f, 0.5f);
    applyClearColor();
    gl.MatrixMode(GL_MODELVIEW);
    gl.Translatef(0.5f, 0, 0);  // the caller's matrix plays no part and is restored
    GLfloat before[16];
    gl.GetFloatv(GL_MODELVIEW_MATRIX, before);

    std::vector<std::vector<float>> v = feedbackVertices([&] { ps.draw(); });
    ASSERT_EQ(v.size(), 4u * 6u);  // two triangles per sprite
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const Vec3& p = ps.particles[i].position;
        // At distance 0.5 the alpha is 0.5; at 1.5 it would be -0.5, which GL clamps to 0 before
        // feedback.
        float expectedAlpha = std::max(0.0f, 1.0f - distance[i]);  // negative alphas clamp to 0
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (int k = 0; k < 6; k++) {
            const std::vector<float>& f = v[i * 6 + k];
            float x = f[0] / (VIEW / 2) - 1, y = f[1] / (VIEW / 2) - 1;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            EXPECT_NEAR(f[6], expectedAlpha, 1e-3f);
            // Texture (1, 1) at the top right, (0, 0) at the bottom left.
            EXPECT_EQ(f[7], x > p.x ? 1.0f : 0.0f);
            EXPECT_EQ(f[8], y > p.y ? 1.0f : 0.0f);
        }
        // The two triangles of the strip top right, top left, bottom right,
        // bottom left: (TR, TL, BR) and (BR, TL, BL).
        const char* expectedCorners[6] = {"TR", "TL", "BR", "BR", "TL", "BL"};
        for (int k = 0; k < 6; k++) {
            const std::vector<float>& f = v[i * 6 + k];
            float x = f[0] / (VIEW / 2) - 1, y = f[1] / (VIEW / 2) - 1;
            std::string corner = std::string(y > p.y ? "T" : "B") + (x > p.x ? "R" : "L");
            EXPECT_EQ(corner, expectedCorners[k]) << "vertex " << k;
        }
        EXPECT_NEAR(minX, p.x - 0.05f, 1e-3f);
        EXPECT_NEAR(maxX, p.x + 0.05f, 1e-3f);
        EXPECT_NEAR(minY, p.y - 0.05f, 1e-3f);
        EXPECT_NEAR(maxY, p.y + 0.05f, 1e-3f);
    }

    GLfloat after[16];
    gl.GetFloatv(GL_MODELVIEW_MATRIX, after);
    // A bitwise comparison: the matrix has to be put back as it was, not recomputed by an inverse
    // step.
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    GLfloat clear[4], fog[4];
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    gl.GetFloatv(GL_FOG_COLOR, fog);
    EXPECT_NEAR(clear[2], 0.3f, 1e-6f);
    EXPECT_NEAR(fog[1], 0.2f, 1e-6f);
    GLint bound = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 3);

    // Without the fade flag the particle's own colour goes out.
    ps.flags = PARTICLE_RESPAWN;
    ps.particles[0].color = Color4(1, 1, 1, 0.7f);
    v = feedbackVertices([&] { ps.draw(); });
    ASSERT_EQ(v.size(), 24u);
    EXPECT_NEAR(v[0][6], 0.7f, 1e-3f);
    // Vertex 6 is the first of sprite 1, half a unit away. With fading it would go out at 0.5.
    EXPECT_NEAR(v[6][6], 1.0f, 1e-3f);  // alpha 1 as set up, far or not
}

TEST_F(ParticleDraw, SpritesDrawWithBlackClearAndFogColours) {
    // The clear and fog colours in force while the sprites go out are read
    // just after their batch ends (glEnd, wrapped above).
    ParticleSystem ps;
    ps.allocate(1);
    ps.setupStarField(0, 0.1f, 0.0f, -1, 1, -1, 1, -1, 1, 1.0f);
    setClearColor(0.1f, 0.2f, 0.3f, 0.5f);
    applyClearColor();
    // Watching covers draw() alone, so the recorded colours come from its batch.
    drawState.watch = true;
    drawState.batches = 0;
    ps.draw();
    drawState.watch = false;
    // Fatal, because without a batch the arrays would hold no values from this draw.
    ASSERT_EQ(drawState.batches, 1);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(drawState.clear[k], 0.0f) << k;
        EXPECT_EQ(drawState.fog[k], 0.0f) << k;
    }
    // Afterwards both are the scene's again.
    GLfloat clear[4], fog[4];
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    gl.GetFloatv(GL_FOG_COLOR, fog);
    EXPECT_NEAR(clear[1], 0.2f, 1e-6f);
    EXPECT_NEAR(fog[2], 0.3f, 1e-6f);
}

TEST_F(ParticleDraw, FinishedOrReleasedSystemsDrawNothing) {
    ParticleSystem ps;
    ps.allocate(4);
    ps.setStartColor(1, 1, 1, 1);
    ps.setup(0, PARTICLE_RESPAWN, 0.1f, 300);
    setClearColor(0.1f, 0.2f, 0.3f, 0.5f);
    applyClearColor();
    // Set past setClearColor(), so GL and the remembered scene colour differ. A draw() that
    // restored the scene colour would bring back 0.1 and show up in the last check.
    gl.ClearColor(0.9f, 0.9f, 0.9f, 0.9f);  // draw() must not touch it when finished
    // setup() has run but restart() has not, so the system still counts as finished.
    EXPECT_TRUE(feedbackVertices([&] { ps.draw(); }).empty());
    ps.restart();
    ps.update();
    ps.release();
    EXPECT_TRUE(feedbackVertices([&] { ps.draw(); }).empty());
    GLfloat clear[4];
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_NEAR(clear[0], 0.9f, 1e-6f);
}

}  // namespace
