// 4x4 single-precision matrices in OpenGL's column-major order (m[4c + r] is
// row r, column c), with the operations a fixed-function pipeline builds its
// matrices from. Each builder gives the matrix GL 1.1 multiplies onto the
// current one, computed in single precision as desktop GL computes it, so a
// product of them equals the desktop's matrix bit for bit where it can.
#pragma once

struct Mat4 {
    float m[16];
};

Mat4 mat4Identity();
bool mat4IsIdentity(const Mat4& a);
// a * b
Mat4 mat4Multiply(const Mat4& a, const Mat4& b);
// out = a * in (a column vector of four).
void mat4Transform(const Mat4& a, const float in[4], float out[4]);
// The inverse transpose of the upper 3x3, column-major (3 floats a column):
// what normals go through. Zero when the 3x3 is singular.
void mat4NormalMatrix(const Mat4& a, float out[9]);

// The matrices of glTranslatef, glScalef applied to `a` (a * T, a * S),
// written out so that no zero products enter the sums.
Mat4 mat4Translated(const Mat4& a, float x, float y, float z);
Mat4 mat4Scaled(const Mat4& a, float x, float y, float z);
// glRotatef's matrix: `degrees` about (x, y, z), the axis made unit length;
// the identity when the axis is shorter than 1e-4. The three principal axes
// are built exactly (no rounding from the general formula).
Mat4 mat4Rotation(float degrees, float x, float y, float z);
// glFrustum's and glOrtho's matrices, from single-precision bounds.
Mat4 mat4Frustum(float left, float right, float bottom, float top, float zNear, float zFar);
Mat4 mat4Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
// gluLookAt's rotation (without its translation by the eye), from its
// double-precision arguments: the direction is taken in double, then single.
Mat4 mat4LookAtRotation(const double eye[3], const double center[3], const double up[3]);
