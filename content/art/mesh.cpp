// Mesh primitives of the content generator (see mesh.h).
#include "mesh.h"

#include <cmath>
#include <unordered_map>

// Builds triangle meshes by sampling point and texture functions over a grid. The lathe, box,
// ellipsoid and tube builders each shape their surface through addSurface in a scratch ObjectDef,
// weld it there and only then append it to the caller's object, so welding never merges a new part
// with geometry already present. Shape changes that depend on merged or unmerged vertices, such as
// rounding, scaling and placement, sit at fixed points in that sequence. The remaining functions
// edit or measure a finished mesh in place.
Mat3 Mat3::identity() { return scale(1, 1, 1); }

Mat3 Mat3::scale(float x, float y, float z) {
    Mat3 r = {{{x, 0, 0}, {0, y, 0}, {0, 0, z}}};
    return r;
}

Mat3 Mat3::rotX(float a) {
    float c = std::cos(a), s = std::sin(a);
    Mat3 r = {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    return r;
}

Mat3 Mat3::rotY(float a) {
    float c = std::cos(a), s = std::sin(a);
    Mat3 r = {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    return r;
}

Mat3 Mat3::rotZ(float a) {
    float c = std::cos(a), s = std::sin(a);
    Mat3 r = {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    return r;
}

// With column vectors, (a * b) * v equals a * (b * v), so the right-hand matrix acts first.
Mat3 Mat3::operator*(const Mat3& b) const {
    Mat3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    return r;
}

Vec3 Mat3::operator*(const Vec3& v) const {
    return Vec3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back as zero instead of dividing by zero; callers then get a zero direction,
// not NaN.
Vec3 normalize(const Vec3& v) {
    float l = v.length();
    return l > 0 ? v / l : Vec3(0, 0, 0);
}
Vec3 lerpv(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

// Needs nu and nv of at least 1, since both are divisors. Indices are offset by the counts already
// in o, so the grid can be added to a non-empty object.
void addSurface(ObjectDef& o, int nu, int nv, const SurfaceFn& p, const UvFn& uv) {
    int v0 = (int)o.vertices.size(), t0 = (int)o.texCoords.size();
    for (int j = 0; j <= nv; j++)
        for (int i = 0; i <= nu; i++) {
            float u = (float)i / nu, v = (float)j / nv;
            o.vertices.push_back(p(u, v));
            Vec2 t = uv(u, v);
            o.texCoords.push_back(t);
        }
    auto idx = [&](int i, int j) { return j * (nu + 1) + i; };
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            // Corners run counter-clockwise in (u, v). With nu = 2, the quad at i = 1, j = 0 gets
            // a = 1, b = 2, c = 5, d = 4, because each row holds nu + 1 points.
            int a = idx(i, j), b = idx(i + 1, j), c = idx(i + 1, j + 1), d = idx(i, j + 1);
            // Split along the shorter diagonal for a smoother shape.
            Vec3 pa = o.vertices[v0 + a], pb = o.vertices[v0 + b], pc = o.vertices[v0 + c], pd = o.vertices[v0 + d];
            if ((pc - pa).length() <= (pd - pb).length()) {
                o.addFace(v0 + a, v0 + b, v0 + c, t0 + a, t0 + b, t0 + c);
                o.addFace(v0 + a, v0 + c, v0 + d, t0 + a, t0 + c, t0 + d);
            } else {
                o.addFace(v0 + a, v0 + b, v0 + d, t0 + a, t0 + b, t0 + d);
                o.addFace(v0 + b, v0 + c, v0 + d, t0 + b, t0 + c, t0 + d);
            }
        }
}

// The profile needs at least two points, or nv is no longer a usable divisor in addSurface.
void addLathe(ObjectDef& o, const std::vector<Vec2>& profile, int segments, const Vec3& center, float uScale,
              float vScale) {
    std::vector<float> arc(profile.size(), 0.0f);
    for (size_t i = 1; i < profile.size(); i++) {
        float dr = profile[i].x - profile[i - 1].x, dy = profile[i].y - profile[i - 1].y;
        arc[i] = arc[i - 1] + std::sqrt(dr * dr + dy * dy);
    }
    int nv = (int)profile.size() - 1;
    ObjectDef part;
    addSurface(
        part, segments, nv,
        [&](float u, float v) {
            // addSurface passes v = j / nv, so rounding v * nv recovers the exact profile row;
            // truncating could land one row low after float error.
            int j = (int)std::lround(v * nv);
            float a = u * 6.2831853f;
            float r = profile[j].x;
            // The minus on z makes dp/du x dp/dv point away from the axis for a profile listed
            // upwards. At u = 0, du points along -z and dv along +y, which gives +x.
            return center + Vec3(r * std::cos(a), profile[j].y, -r * std::sin(a));
        },
        [&](float u, float v) {
            int j = (int)std::lround(v * nv);
            return Vec2(u * uScale, arc[j] * vScale);
        });
    weld(part);
    o.append(part);
}

void addRoundedBox(ObjectDef& o, const Vec3& center, const Vec3& half, float radius, float density, float uvScale,
                   const Mat3& orient) {
    // The 0.001 absorbs float error: a product of 3.0000002 still gives 3 quads, not 4.
    auto count = [&](float len) { int n = (int)std::ceil(len * density - 0.001f); return n < 1 ? 1 : n; };
    int nx = count(2 * half.x), ny = count(2 * half.y), nz = count(2 * half.z);
    float hx = half.x, hy = half.y, hz = half.z;
    struct FaceSpec { int nu, nv; std::function<Vec3(float, float)> p; float su, sv; };
    FaceSpec faces[6] = {
        {nx, ny, [=](float u, float v) { return Vec3(-hx + 2 * hx * u, -hy + 2 * hy * v, hz); }, 2 * hx, 2 * hy},
        {nx, ny, [=](float u, float v) { return Vec3(hx - 2 * hx * u, -hy + 2 * hy * v, -hz); }, 2 * hx, 2 * hy},
        {nz, ny, [=](float u, float v) { return Vec3(hx, -hy + 2 * hy * v, hz - 2 * hz * u); }, 2 * hz, 2 * hy},
        {nz, ny, [=](float u, float v) { return Vec3(-hx, -hy + 2 * hy * v, -hz + 2 * hz * u); }, 2 * hz, 2 * hy},
        {nx, nz, [=](float u, float v) { return Vec3(-hx + 2 * hx * u, hy, hz - 2 * hz * v); }, 2 * hx, 2 * hz},
        {nx, nz, [=](float u, float v) { return Vec3(-hx + 2 * hx * u, -hy, -hz + 2 * hz * v); }, 2 * hx, 2 * hz},
    };
    ObjectDef part;
    for (const FaceSpec& f : faces) {
        ObjectDef face;
        float su = uvScale > 0 ? f.su * uvScale : 1.0f, sv = uvScale > 0 ? f.sv * uvScale : 1.0f;
        addSurface(face, f.nu, f.nv, f.p, [=](float u, float v) { return Vec2(u * su, v * sv); });
        // Sharp boxes are welded one face at a time, so neighbouring faces keep separate vertices
        // along their shared edge. Rounded ones wait until the faces are joined.
        if (radius <= 0) weld(face);
        part.append(face);
    }
    if (radius > 0) {
        float r = radius;
        // Each point is clamped to this inner box and pushed out to distance r from it. Flat areas
        // stay put, while with half 1 and r 0.25 the corner (1, 1, 1) moves to about 0.894 on each
        // axis. Keep radius within the smallest half extent: beyond it the inner size is 0 and
        // points are pushed outside the box.
        Vec3 inner(std::max(hx - r, 0.0f), std::max(hy - r, 0.0f), std::max(hz - r, 0.0f));
        for (Vec3& p : part.vertices) {
            Vec3 q(clampf(p.x, -inner.x, inner.x), clampf(p.y, -inner.y, inner.y), clampf(p.z, -inner.z, inner.z));
            Vec3 d = p - q;
            float l = d.length();
            if (l > 0) p = q + d * (r / l);
        }
        weld(part);
    }
    // Rotation comes after rounding, because the clamp works along the box's own axes, and before
    // the centre is added, so the box turns about its middle.
    for (Vec3& p : part.vertices) p = orient * p + center;
    o.append(part);
}

void addEllipsoid(ObjectDef& o, const Vec3& center, const Vec3& radii, int n, float uvScale, const Mat3& orient) {
    ObjectDef part;
    // Maps 0..1 to -1..1 in equal angles, so quads stay more even once projected onto the sphere
    // than with linear steps. For example, t = 0.75 gives 0.414, not 0.5.
    auto warp = [](float t) { return std::tan((t * 2 - 1) * 0.7853982f); };
    struct FaceSpec { std::function<Vec3(float, float)> p; };
    FaceSpec faces[6] = {
        {[=](float u, float v) { return Vec3(warp(u), warp(v), 1); }},
        {[=](float u, float v) { return Vec3(-warp(u), warp(v), -1); }},
        {[=](float u, float v) { return Vec3(1, warp(v), -warp(u)); }},
        {[=](float u, float v) { return Vec3(-1, warp(v), warp(u)); }},
        {[=](float u, float v) { return Vec3(warp(u), 1, -warp(v)); }},
        {[=](float u, float v) { return Vec3(warp(u), -1, warp(v)); }},
    };
    for (const FaceSpec& f : faces) {
        ObjectDef face;
        addSurface(
            face, n, n, [&](float u, float v) { return normalize(f.p(u, v)); },
            [&](float u, float v) { return Vec2(u * uvScale, v * uvScale); });
        part.append(face);
    }
    // Welding happens on the unit sphere, before the radii apply, so the merge distance is
    // relative to the shape and a tiny ellipsoid does not collapse.
    weld(part);
    for (Vec3& p : part.vertices) p = orient * Vec3(p.x * radii.x, p.y * radii.y, p.z * radii.z) + center;
    o.append(part);
}

// Expects at least two centres and one radius for each of them.
void addTube(ObjectDef& o, const std::vector<Vec3>& centersIn, const std::vector<float>& radiiIn, int sides,
             bool capStart, bool capEnd, float vScale) {
    std::vector<Vec3> c = centersIn;
    std::vector<float> r = radiiIn;
    const int CAP = 2;
    if (capStart) {
        Vec3 t = normalize(c[1] - c[0]);
        std::vector<Vec3> pc;
        std::vector<float> pr;
        // Rings go in from the tip inwards to keep the path in order. For radius 1, k = 2 lies 1
        // behind the start with radius about 0, and k = 1 lies 0.707 behind with radius 0.707. The
        // tip ring shrinks to a point that weld merges.
        for (int k = CAP; k >= 1; k--) {
            float a = 1.5707963f * k / CAP;
            pc.push_back(c[0] - t * (r[0] * std::sin(a)));
            pr.push_back(r[0] * std::cos(a));
        }
        c.insert(c.begin(), pc.begin(), pc.end());
        r.insert(r.begin(), pr.begin(), pr.end());
    }
    if (capEnd) {
        size_t e = c.size() - 1;
        Vec3 t = normalize(c[e] - c[e - 1]);
        Vec3 ce = c[e];
        float re = r[e];
        for (int k = 1; k <= CAP; k++) {
            float a = 1.5707963f * k / CAP;
            c.push_back(ce + t * (re * std::sin(a)));
            r.push_back(re * std::cos(a));
        }
    }
    int n = (int)c.size();
    std::vector<Vec3> T(n), N(n), B(n);
    for (int i = 0; i < n; i++) {
        // Inner points use the direction between both neighbours; the clamped indices make it
        // one-sided at the ends.
        Vec3 d = c[std::min(i + 1, n - 1)] - c[std::max(i - 1, 0)];
        T[i] = normalize(d);
    }
    // The reference axis must not be parallel to the first tangent, or the cross product vanishes;
    // steep starts switch to x.
    Vec3 ref = std::fabs(T[0].y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    N[0] = normalize(cross(cross(T[0], ref), T[0]));
    for (int i = 1; i < n; i++) {
        // Carrying the previous normal forward, minus its part along the new tangent, keeps rings
        // from twisting. A tangent that swings right onto the previous normal would leave zero
        // here and flatten the ring.
        Vec3 nn = N[i - 1] - T[i] * dot(N[i - 1], T[i]);
        N[i] = normalize(nn);
    }
    for (int i = 0; i < n; i++) B[i] = cross(T[i], N[i]);
    std::vector<float> arc(n, 0);
    // Cap rings are part of c by now, so their length counts in the texture's v as well.
    for (int i = 1; i < n; i++) arc[i] = arc[i - 1] + (c[i] - c[i - 1]).length();
    ObjectDef part;
    addSurface(
        part, sides, n - 1,
        [&](float u, float v) {
            int i = (int)std::lround(v * (n - 1));
            float a = u * 6.2831853f;
            return c[i] + (N[i] * std::cos(a) + B[i] * std::sin(a)) * r[i];
        },
        [&](float u, float v) {
            int i = (int)std::lround(v * (n - 1));
            return Vec2(u, arc[i] * vScale);
        });
    weld(part);
    o.append(part);
}

// Keeps the first vertex seen of each cluster, at its original position. Only kept vertices are
// compared, so merging does not chain: with eps 0.0001, x = 0, 0.00008 and 0.00016 leave the first
// and the third. eps must be above 0.
void weld(ObjectDef& o, float eps) {
    struct Key { int64_t x, y, z; };
    auto keyOf = [&](const Vec3& p) {
        return Key{(int64_t)std::floor(p.x / eps), (int64_t)std::floor(p.y / eps), (int64_t)std::floor(p.z / eps)};
    };
    auto hashKey = [](int64_t x, int64_t y, int64_t z) {
        return (uint64_t)x * 73856093ull ^ (uint64_t)y * 19349663ull ^ (uint64_t)z * 83492791ull;
    };
    std::unordered_map<uint64_t, std::vector<int>> cells;
    std::vector<int> remap(o.vertices.size());
    std::vector<Vec3> out;
    for (size_t i = 0; i < o.vertices.size(); i++) {
        const Vec3& p = o.vertices[i];
        Key k = keyOf(p);
        int found = -1;
        // Cells are eps wide, so two points closer than eps differ by at most one cell per axis,
        // and these 27 cells cover them.
        for (int dx = -1; dx <= 1 && found < 0; dx++)
            for (int dy = -1; dy <= 1 && found < 0; dy++)
                for (int dz = -1; dz <= 1 && found < 0; dz++) {
                    auto it = cells.find(hashKey(k.x + dx, k.y + dy, k.z + dz));
                    if (it == cells.end()) continue;
                    // Different cells can share a hash; the distance test keeps such collisions
                    // from merging far points.
                    for (int j : it->second)
                        if ((out[j] - p).length() < eps) { found = j; break; }
                }
        if (found < 0) {
            found = (int)out.size();
            out.push_back(p);
            cells[hashKey(k.x, k.y, k.z)].push_back(found);
        }
        remap[i] = found;
    }
    o.vertices = out;
    std::vector<FaceDef> faces;
    for (FaceDef f : o.faces) {
        // Only position indices are remapped. Texture indices stay as they were, and texture
        // coordinates of dropped faces remain in the object.
        for (int k = 0; k < 3; k++) f.v[k] = remap[f.v[k]];
        if (f.v[0] == f.v[1] || f.v[1] == f.v[2] || f.v[0] == f.v[2]) continue;
        Vec3 a = o.vertices[f.v[0]], b = o.vertices[f.v[1]], c = o.vertices[f.v[2]];
        float area = cross(b - a, c - a).length();
        float scale = std::max((b - a).length(), std::max((c - a).length(), (c - b).length()));
        // The cross product is twice the area, and the limit grows with the square of the longest
        // edge, so the test does not depend on mesh size: a longest edge of 2 gives 0.00004.
        if (area <= 1e-5f * scale * scale) continue;
        faces.push_back(f);
    }
    o.faces = faces;
}

void deform(ObjectDef& o, const std::function<Vec3(const Vec3&)>& fn) {
    for (Vec3& v : o.vertices) v = fn(v);
}

// A mirroring matrix such as scale(-1, 1, 1) reverses the facing; pair it with flipFaces.
void transform(ObjectDef& o, const Mat3& m, const Vec3& t) {
    for (Vec3& v : o.vertices) v = m * v + t;
}

// Positions and texture indices swap together, so each corner keeps its own texture coordinate.
void flipFaces(ObjectDef& o) {
    for (FaceDef& f : o.faces) {
        std::swap(f.v[1], f.v[2]);
        std::swap(f.t[1], f.t[2]);
    }
}

// Sums signed tetrahedra from the origin to each face. For the tetrahedron on the origin and the
// three unit axis points, only the slanted face counts, giving 1/6. On an open mesh the result
// depends on where the origin lies.
float signedVolume(const ObjectDef& o) {
    double vol = 0;
    for (const FaceDef& f : o.faces) {
        Vec3 a = o.vertices[f.v[0]], b = o.vertices[f.v[1]], c = o.vertices[f.v[2]];
        vol += dot(a, cross(b, c));
    }
    return (float)(vol / 6.0);
}
