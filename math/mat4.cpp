/*
 * Builds and combines 4x4 float matrices stored column-major, with element (row, col) at m[col * 4
 * + row], for use on column vectors. Each operation takes its inputs by const reference and
 * returns a new matrix or fills an output array. The translate and scale helpers multiply on the
 * right of the given matrix, so their step acts on a vector before what was already there.
 * Rotation, projection and view matrices start from scratch and are chained with mat4Multiply.
 */
#include "math/mat4.h"

#include <cmath>
#include <cstring>

Mat4 mat4Identity() {
    Mat4 r = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    return r;
}

// Compares bytes, not values, so -0.0 counts as different from 0.0: mat4Rotation(0, 0, 0, 1)
// stores -0.0 in m[4] and is not reported as identity.
bool mat4IsIdentity(const Mat4& a) {
    static const Mat4 one = mat4Identity();
    return std::memcmp(a.m, one.m, sizeof a.m) == 0;
}

// Gives a * b, which applies b to a vector first. The product is built in a local, so the result
// may be assigned over either operand.
Mat4 mat4Multiply(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int i = 0; i < 4; i++) {
        const float ai0 = a.m[i], ai1 = a.m[4 + i], ai2 = a.m[8 + i], ai3 = a.m[12 + i];
        for (int j = 0; j < 4; j++)
            r.m[j * 4 + i] = ai0 * b.m[j * 4] + ai1 * b.m[j * 4 + 1] + ai2 * b.m[j * 4 + 2] + ai3 * b.m[j * 4 + 3];
    }
    return r;
}

// in and out must not overlap: out[0] is written before in[0] is read for the next row.
void mat4Transform(const Mat4& a, const float in[4], float out[4]) {
    for (int i = 0; i < 4; i++) out[i] = a.m[i] * in[0] + a.m[4 + i] * in[1] + a.m[8 + i] * in[2] + a.m[12 + i] * in[3];
}

void mat4NormalMatrix(const Mat4& a, float out[9]) {
    const float a00 = a.m[0], a01 = a.m[4], a02 = a.m[8];
    const float a10 = a.m[1], a11 = a.m[5], a12 = a.m[9];
    const float a20 = a.m[2], a21 = a.m[6], a22 = a.m[10];
    const float c00 = a11 * a22 - a12 * a21, c01 = a12 * a20 - a10 * a22, c02 = a10 * a21 - a11 * a20;
    const float c10 = a02 * a21 - a01 * a22, c11 = a00 * a22 - a02 * a20, c12 = a01 * a20 - a00 * a21;
    const float c20 = a01 * a12 - a02 * a11, c21 = a02 * a10 - a00 * a12, c22 = a00 * a11 - a01 * a10;
    const float det = a00 * c00 + a01 * c01 + a02 * c02;
    // A singular matrix yields nine zeros instead of a division by zero. For a scale of (2, 1, 1),
    // c00 is 1 and det is 2, so out[0] becomes 0.5.
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // (A^-1)^T = the cofactor matrix / det; column-major out[col * 3 + row].
    out[0] = c00 * inv, out[1] = c10 * inv, out[2] = c20 * inv;
    out[3] = c01 * inv, out[4] = c11 * inv, out[5] = c21 * inv;
    out[6] = c02 * inv, out[7] = c12 * inv, out[8] = c22 * inv;
}

Mat4 mat4Translated(const Mat4& a, float x, float y, float z) {
    Mat4 m = a;
    // Only the last column changes. If a scales by 2, x = 3 adds 6 to m[12].
    for (int i = 0; i < 4; i++) m.m[12 + i] = a.m[i] * x + a.m[4 + i] * y + a.m[8 + i] * z + a.m[12 + i];
    return m;
}

Mat4 mat4Scaled(const Mat4& a, float x, float y, float z) {
    Mat4 m = a;
    for (int i = 0; i < 4; i++) m.m[i] *= x, m.m[4 + i] *= y, m.m[8 + i] *= z;
    return m;
}

Mat4 mat4Rotation(float angle, float x, float y, float z) {
    const float s = std::sin((float)(angle * 3.14159265358979323846 / 180.0));
    const float c = std::cos((float)(angle * 3.14159265358979323846 / 180.0));
    Mat4 r = mat4Identity();
    auto M = [&r](int row, int col) -> float& { return r.m[col * 4 + row]; };
    // A single-axis rotation needs only the sign of the axis, so its length is never divided out
    // and the untouched entries stay exactly 0 or 1.
    if (x == 0.0f && y == 0.0f && z != 0.0f) {
        float sz = z < 0.0f ? -s : s;
        M(0, 0) = c, M(1, 1) = c, M(0, 1) = -sz, M(1, 0) = sz;
    } else if (x == 0.0f && z == 0.0f && y != 0.0f) {
        float sy = y < 0.0f ? -s : s;
        M(0, 0) = c, M(2, 2) = c, M(0, 2) = sy, M(2, 0) = -sy;
    } else if (y == 0.0f && z == 0.0f && x != 0.0f) {
        float sx = x < 0.0f ? -s : s;
        M(1, 1) = c, M(2, 2) = c, M(1, 2) = -sx, M(2, 1) = sx;
    } else {
        const float mag = std::sqrt(x * x + y * y + z * z);
        // A zero axis ends here as identity, which also keeps the divisions below finite.
        if (mag <= 1.0e-4f) return r;
        x /= mag, y /= mag, z /= mag;
        const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
        const float xs = x * s, ys = y * s, zs = z * s, one = 1.0f - c;
        M(0, 0) = one * xx + c, M(0, 1) = one * xy - zs, M(0, 2) = one * zx + ys;
        M(1, 0) = one * xy + zs, M(1, 1) = one * yy + c, M(1, 2) = one * yz - xs;
        M(2, 0) = one * zx - ys, M(2, 1) = one * yz + xs, M(2, 2) = one * zz + c;
    }
    return r;
}

// Needs l != r, b != t and n != f. With n = 1 and f = 3, m[10] is -2 and m[14] is -3, so z = -1
// maps to -1 and z = -3 to 3 / 3 = 1 after the divide by w = -z.
Mat4 mat4Frustum(float l, float r, float b, float t, float n, float f) {
    Mat4 m = {};
    m.m[0] = (2.0f * n) / (r - l);
    m.m[5] = (2.0f * n) / (t - b);
    m.m[8] = (r + l) / (r - l);
    m.m[9] = (t + b) / (t - b);
    m.m[10] = -(f + n) / (f - n);
    m.m[11] = -1.0f;
    m.m[14] = -(2.0f * f * n) / (f - n);
    return m;
}

// w stays 1 here; l = 0 and r = 10 give x * 0.2 - 1, running from -1 to 1.
Mat4 mat4Ortho(float l, float r, float b, float t, float n, float f) {
    Mat4 m = mat4Identity();
    m.m[0] = 2.0f / (r - l);
    m.m[12] = -(r + l) / (r - l);
    m.m[5] = 2.0f / (t - b);
    m.m[13] = -(t + b) / (t - b);
    m.m[10] = -2.0f / (f - n);
    m.m[14] = -(f + n) / (f - n);
    return m;
}

namespace {

void normalize3(float v[3]) {
    float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (r == 0.0f) return;
    v[0] /= r, v[1] /= r, v[2] /= r;
}

void cross3(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// Holds only the rotation; moving by -eye is a separate step.
Mat4 mat4LookAtRotation(const double eye[3], const double center[3], const double upIn[3]) {
    // Subtracts in double before narrowing, so small offsets between large coordinates survive.
    float forward[3] = {(float)(center[0] - eye[0]), (float)(center[1] - eye[1]), (float)(center[2] - eye[2])};
    float up[3] = {(float)upIn[0], (float)upIn[1], (float)upIn[2]};
    float side[3];
    normalize3(forward);
    cross3(forward, up, side);
    normalize3(side);
    // Recomputes up at right angles to the other two axes; it needs no normalizing because both
    // are already unit length.
    cross3(side, forward, up);
    Mat4 m = mat4Identity();
    m.m[0] = side[0], m.m[4] = side[1], m.m[8] = side[2];
    m.m[1] = up[0], m.m[5] = up[1], m.m[9] = up[2];
    m.m[2] = -forward[0], m.m[6] = -forward[1], m.m[10] = -forward[2];
    return m;
}
