// Mesh construction for the content generator: parametric surfaces, lathes,
// rounded boxes, cube-mapped ellipsoids and swept tubes, built into an
// ObjectDef (art_base.h), plus welding and small linear algebra.
//
// Winding: every primitive emits counter-clockwise front faces seen from
// outside. A parametric surface p(u, v) faces the side of dp/du x dp/dv.
// Texture coordinates have their own indices, so welding seams keeps smooth
// normals while the texture coordinates stay split.
#pragma once

#include <functional>

#include "art_base.h"

// Row-major 3x3 rotation / scale matrix.
struct Mat3 {
    float m[3][3];
    static Mat3 identity();
    static Mat3 rotX(float a);  // right-handed, radians
    static Mat3 rotY(float a);
    static Mat3 rotZ(float a);
    static Mat3 scale(float x, float y, float z);
    Mat3 operator*(const Mat3& b) const;
    Vec3 operator*(const Vec3& v) const;
};

float dot(const Vec3& a, const Vec3& b);
Vec3 normalize(const Vec3& v);
Vec3 lerpv(const Vec3& a, const Vec3& b, float t);

typedef std::function<Vec3(float u, float v)> SurfaceFn;
typedef std::function<Vec2(float u, float v)> UvFn;

// Grid of nu x nv quads over u, v in [0, 1]. Coincident grid points (seams,
// poles) are not merged here: call weld.
void addSurface(ObjectDef& o, int nu, int nv, const SurfaceFn& p, const UvFn& uv);
// Profile points (radius, height), listed from bottom to top, turned about
// the y axis. The surface faces outward. uv: u around, v along the profile
// (its arc length scaled by vScale).
void addLathe(ObjectDef& o, const std::vector<Vec2>& profile, int segments, const Vec3& center,
              float uScale = 1.0f, float vScale = 1.0f);
// Box of half extents `half` with edges rounded by `radius` (0: sharp,
// faces kept apart so edges stay crisp), n quads per unit of length along
// each face (at least 1 per face). uv: planar per face, `uvScale` per unit;
// a uvScale of 0 stretches the texture once over every face.
void addRoundedBox(ObjectDef& o, const Vec3& center, const Vec3& half, float radius, float density,
                   float uvScale = 0.25f, const Mat3& orient = Mat3::identity());
// Ellipsoid from a subdivided cube (no poles), n x n quads per cube face.
void addEllipsoid(ObjectDef& o, const Vec3& center, const Vec3& radii, int n, float uvScale = 1.0f,
                  const Mat3& orient = Mat3::identity());
// Tube along a polyline with a radius per point, `sides` around; closed ends
// get a rounded cap when capStart / capEnd are set.
void addTube(ObjectDef& o, const std::vector<Vec3>& centers, const std::vector<float>& radii, int sides,
             bool capStart, bool capEnd, float vScale = 1.0f);

// Merges vertices closer than eps, then drops faces left with a repeated
// vertex or (nearly) no area.
void weld(ObjectDef& o, float eps = 1e-4f);
// Applies fn to every vertex (in object space).
void deform(ObjectDef& o, const std::function<Vec3(const Vec3&)>& fn);
void transform(ObjectDef& o, const Mat3& m, const Vec3& translate);
// Reverses the winding of every face.
void flipFaces(ObjectDef& o);
// Volume enclosed (positive for a closed, outward-facing mesh).
float signedVolume(const ObjectDef& o);
