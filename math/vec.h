// Small single-precision value types and the scalar helpers every other
// module computes with.
//
// Conventions:
//  - Angles are radians unless a name says degrees; degToRad uses the
//    production's own factor 0.017453 (not exactly pi/180).
//  - rotateX and rotateZ follow the right-hand rule. rotateY has the opposite
//    sense: a positive angle turns +X toward +Z, so (1,0,0) rotated by t about
//    Y is (cos t, 0, sin t). yawAngle is the inverse of that construction.
//  - Matrices are 16 floats in OpenGL column-major order: m[4c + r] is row r,
//    column c; the translation is m[12], m[13], m[14].
//  - Nothing is clamped and nothing is checked: dividing by a zero length
//    gives IEEE infinities or NaNs, exactly as the arithmetic says.
#pragma once

#include <cmath>
#include <cstdint>

inline float fsin(float t) { return (float)std::sin((double)t); }
inline float fcos(float t) { return (float)std::cos((double)t); }
inline float ftan(float t) { return (float)std::tan((double)t); }
inline float fsqrt(float v) { return (float)std::sqrt((double)v); }
inline float fatan2(float y, float x) { return (float)std::atan2((double)y, (double)x); }
inline float fceil(float v) { return (float)std::ceil((double)v); }

const float PI_F = 3.141592f;  // the production's own value of pi

inline float degToRad(float d) { return d * 0.017453f; }

struct Vec3 {
    float x, y, z;

    Vec3() {}  // components unset, as for arrays filled by their owners
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit Vec3(float s) : x(s), y(s), z(s) {}

    Vec3 operator+(const Vec3& b) const { return Vec3(x + b.x, y + b.y, z + b.z); }
    Vec3 operator-(const Vec3& b) const { return Vec3(x - b.x, y - b.y, z - b.z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    Vec3 operator/(float s) const { return Vec3(x / s, y / s, z / s); }
    Vec3& operator+=(const Vec3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    Vec3& operator-=(const Vec3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    float length() const { return fsqrt(x * x + y * y + z * z); }

    Vec3& rotateX(float t) {
        float c = fcos(t), s = fsin(t);
        float ny = c * y - s * z, nz = s * y + c * z;
        y = ny; z = nz;
        return *this;
    }
    Vec3& rotateY(float t) {
        float c = fcos(t), s = fsin(t);
        float nx = c * x - s * z, nz = s * x + c * z;
        x = nx; z = nz;
        return *this;
    }
    Vec3& rotateZ(float t) {
        float c = fcos(t), s = fsin(t);
        float nx = c * x - s * y, ny = s * x + c * y;
        x = nx; y = ny;
        return *this;
    }
    float yawAngle() const { return fatan2(z, x); }
    float pitchAngle() const { return fatan2(y, x); }
};

inline Vec3 operator*(float s, const Vec3& v) { return v * s; }

inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

struct Vec2 {
    float x, y;

    Vec2() {}
    Vec2(float x_, float y_) : x(x_), y(y_) {}
    explicit Vec2(float s) : x(s), y(s) {}

    Vec2& rotate(float t) {
        float c = fcos(t), s = fsin(t);
        float nx = c * x - s * y, ny = s * x + c * y;
        x = nx; y = ny;
        return *this;
    }
};

struct Color4 {
    float r, g, b, a;  // never clamped; alpha may go negative (particles rely on it)

    Color4() {}
    Color4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    explicit Color4(float s) : r(s), g(s), b(s), a(s) {}

    Color4& operator+=(const Color4& d) { r += d.r; g += d.g; b += d.b; a += d.a; return *this; }
    Color4 operator*(float s) const { return Color4(r * s, g * s, b * s, a * s); }
    Color4& scale(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }
};

// The production's pseudo-random numbers: the standard generator, whose state
// starts at 1 and steps as state * 214013 + 2531011 (mod 2^32); each draw
// yields bits 16..30 (0..32767), and a 01-draw is (that mod 1000) * 0.001:
// one of 0, 0.001, ... 0.999, never 1.
//
// Two streams run on it. Everything a load or an update draws (hops, light
// flicker, particle spawns) comes from the update stream, which renders never
// touch: renders are skipped when the machine is late (and a host may draw
// one update twice), so the timeline, every update's state, must not depend
// on how many pictures were drawn. What a render draws (the glowing prints'
// jitter) comes from the render stream, which the main loop sets before each
// render from the number of the update it shows: the picture after update N
// is the same whatever renders came before it.
struct RandomStream {
    uint32_t state;
    int nextInt() {
        state = state * 214013u + 2531011u;
        return (int)((state >> 16) & 0x7FFF);
    }
    float next01() { return (float)(nextInt() % 1000) * 0.001f; }
};

// The update stream. The loading sequence restarts it, so every show draws
// the same sequence from its start; never seeded otherwise.
int randomInt();
float random01();
// Restarts the update stream from its program-start state (1).
void resetRandom();

// The render stream, set from an update number (any 32-bit value) before a
// render; renderRandom01 is its next 01-draw.
void seedRenderRandom(uint32_t update);
float renderRandom01();

// Point by column-major matrix, w taken as 1, no perspective divide.
Vec3 transformPoint(const float* m, const Vec3& p);
