// Software renderer for content checks (see raster.h).
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mesh.h"

namespace {

// Draws textured triangles in software into a colour and a depth buffer, with optional lighting,
// fog and blending. drawModel places each object, drops those outside the view, shades the
// vertices and passes the faces in eye space to drawTriangle. That clips them at the near plane
// and hands the pieces to rasterize, which fills the pixels. The constructor derives the view
// matrix and window size once, so later changes to the eye, target, fov or nearPlane do not reach
// them. Successive models share the buffers, and blended ones belong after opaque ones because
// they leave depth untouched.
Mat3 rotationXZY(const Vec3& deg) {
    const float k = 3.1415927f / 180.0f;
    // The matrix stands left of the vector, so a point is turned about Y first, then Z, then X.
    return Mat3::rotX(deg.x * k) * Mat3::rotZ(deg.z * k) * Mat3::rotY(deg.y * k);
}

}  // namespace

Rasterizer::Rasterizer(int w, int h, const RasterView& v)
    : width(w), height(h), view(v), color((size_t)w * h, v.clear), depth((size_t)w * h, 1e30f) {
    Vec3 f = normalize(view.target - view.eye);
    // The view direction must not be parallel to the Y axis, or this cross product is zero and
    // there is no sideways axis.
    Vec3 s = normalize(cross(f, Vec3(0, 1, 0)));
    Vec3 u = cross(s, f);
    // Stored row by row. The eye looks along -z, so points in front of it have negative eye z.
    float m[16] = {s.x, s.y, s.z, -dot(s, view.eye), u.x, u.y, u.z, -dot(u, view.eye),
                   -f.x, -f.y, -f.z, dot(f, view.eye), 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) viewM[i] = m[i];
    // Half the window height on the near plane: fov 45 and near 0.5 give about 0.207. An image
    // twice as wide as high doubles that for right.
    top = std::tan(view.fov * 0.5f * 3.1415927f / 180.0f) * view.nearPlane;
    right = top * (float)w / (float)h;
}

void Rasterizer::drawModel(const ModelDef& model, const std::vector<const Image*>& images, const Transform& t,
                           unsigned first, unsigned count, bool lit, bool blend,
                           const std::vector<Vec3>* objectRotations) {
    unsigned n = (unsigned)model.objects.size();
    // A run past the last object is cut short: with 3 objects, first 1 and count 5 leave 2. first
    // must not exceed n, since the subtraction is unsigned.
    if (count == 0 || first + count > n) count = n - first;
    Mat3 modelRot = rotationXZY(t.rotation);
    // Cosine and sine of the half angles of view. They form unit normals of the side planes, so hc
    // * x + hs * z below is the distance outside the right plane. With near equal to right, x = 3
    // and z = -1 give about 1.41.
    float hc = view.nearPlane / std::sqrt(view.nearPlane * view.nearPlane + right * right);
    float hs = right / std::sqrt(view.nearPlane * view.nearPlane + right * right);
    float vc = view.nearPlane / std::sqrt(view.nearPlane * view.nearPlane + top * top);
    float vs = top / std::sqrt(view.nearPlane * view.nearPlane + top * top);
    for (unsigned oi = first; oi < first + count; oi++) {
        const ObjectDef& o = model.objects[oi];
        if (o.vertices.empty()) continue;
        Vec3 objRotDeg = objectRotations && oi < objectRotations->size() ? (*objectRotations)[oi] : Vec3(0, 0, 0);
        Mat3 objRot = rotationXZY(objRotDeg);
        auto toWorld = [&](const Vec3& p) {
            // Scale comes after the object's offset, so it also stretches the gaps between
            // objects.
            Vec3 q = objRot * p + o.position;
            q = Vec3(q.x * t.scale.x, q.y * t.scale.y, q.z * t.scale.z);
            return modelRot * q + t.position;
        };
        // View culling by the bounding sphere, as the program does.
        Vec3 mn = o.vertices[0], mx = o.vertices[0];
        for (const Vec3& p : o.vertices) {
            mn = Vec3(std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z));
            mx = Vec3(std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z));
        }
        Vec3 center = (mn + mx) * 0.5f;
        // Half the box diagonal, so the sphere reaches every vertex even if it is larger than
        // necessary.
        float radius = (mx - center).length();
        Vec3 cw = toWorld(center);
        Vec3 pe(viewM[0] * cw.x + viewM[1] * cw.y + viewM[2] * cw.z + viewM[3],
                viewM[4] * cw.x + viewM[5] * cw.y + viewM[6] * cw.z + viewM[7],
                viewM[8] * cw.x + viewM[9] * cw.y + viewM[10] * cw.z + viewM[11]);
        // An object is skipped only when its sphere lies wholly beyond one plane; one that
        // straddles a plane is still drawn.
        if (pe.z + view.nearPlane > radius || -(pe.z + view.farPlane) > radius || hc * pe.x + hs * pe.z > radius ||
            -hc * pe.x + hs * pe.z > radius || vc * pe.y + vs * pe.z > radius || -vc * pe.y + vs * pe.z > radius)
            continue;
        objectsDrawn++;
        trianglesSubmitted += (unsigned)o.faces.size();

        MaterialDef def;
        // Material numbers start at 1, and 0 selects the default material without a texture.
        // images runs parallel to model.materials, so material 1 takes images[0].
        const MaterialDef& mat = o.material > 0 ? model.materials[o.material - 1] : def;
        const Image* tex = o.material > 0 && (size_t)(o.material - 1) < images.size() ? images[o.material - 1] : nullptr;
        std::vector<Vec3> normals = computeNormals(o);
        std::vector<V> verts(o.vertices.size());
        for (size_t i = 0; i < o.vertices.size(); i++) {
            Vec3 p = toWorld(o.vertices[i]);
            Vec3 nrm = normalize(modelRot * (objRot * normals[i]));
            RGBA c;
            if (lit) {
                float r = mat.emission.r + view.globalAmbient.r * mat.ambient.r;
                float g = mat.emission.g + view.globalAmbient.g * mat.ambient.g;
                float b = mat.emission.b + view.globalAmbient.b * mat.ambient.b;
                Vec3 vdir = normalize(view.eye - p);
                for (const RasterLight& L : view.lights) {
                    Vec3 ld = L.position - p;
                    float d = ld.length();
                    ld = normalize(ld);
                    // Attenuation also dims the light's ambient part. Constant 1 and linear 0.5
                    // give 0.5 at distance 2.
                    float att = 1.0f / (L.constant + L.linear * d);
                    float nl = std::max(0.0f, dot(nrm, ld));
                    float sp = 0;
                    // A highlight needs a surface facing the light. The half vector between light
                    // and viewer stands in for the reflected ray.
                    if (nl > 0 && mat.shininess > 0) sp = std::pow(std::max(0.0f, dot(nrm, normalize(ld + vdir))), mat.shininess);
                    r += att * (L.ambient.r * mat.ambient.r + nl * L.diffuse.r * mat.diffuse.r + sp * L.specular.r * mat.specular.r);
                    g += att * (L.ambient.g * mat.ambient.g + nl * L.diffuse.g * mat.diffuse.g + sp * L.specular.g * mat.specular.g);
                    b += att * (L.ambient.b * mat.ambient.b + nl * L.diffuse.b * mat.diffuse.b + sp * L.specular.b * mat.specular.b);
                }
                // Clamped before the texture is multiplied in, so strong light cannot lift a texel
                // above its own colour.
                c = RGBA(std::min(r, 1.0f), std::min(g, 1.0f), std::min(b, 1.0f), mat.diffuse.a);
            } else {
                c = RGBA(mat.diffuse.r, mat.diffuse.g, mat.diffuse.b, mat.diffuse.a);
            }
            V& v = verts[i];
            v.x = viewM[0] * p.x + viewM[1] * p.y + viewM[2] * p.z + viewM[3];
            v.y = viewM[4] * p.x + viewM[5] * p.y + viewM[6] * p.z + viewM[7];
            v.z = viewM[8] * p.x + viewM[9] * p.y + viewM[10] * p.z + viewM[11];
            v.ez = v.z;
            v.w = 1;
            v.c = c;
        }
        for (const FaceDef& f : o.faces) {
            // Copies, because texture coordinates are indexed per face corner: faces sharing a
            // vertex may need different ones.
            V a = verts[f.v[0]], b = verts[f.v[1]], c = verts[f.v[2]];
            if (!o.texCoords.empty()) {
                a.s = o.texCoords[f.t[0]].x; a.t = o.texCoords[f.t[0]].y;
                b.s = o.texCoords[f.t[1]].x; b.t = o.texCoords[f.t[1]].y;
                c.s = o.texCoords[f.t[2]].x; c.t = o.texCoords[f.t[2]].y;
            } else {
                a.s = a.t = b.s = b.t = c.s = c.t = 0;
            }
            drawTriangle(a, b, c, o.texCoords.empty() ? nullptr : tex, blend);
        }
    }
}

void Rasterizer::drawTriangle(V a, V b, V c, const Image* tex, bool blend) {
    // Clip against the near plane (eye z <= -near).
    V in[3] = {a, b, c};
    // Cutting a triangle with one plane leaves at most four corners: one corner inside gives 3,
    // two give 4.
    V out[4];
    int n = 0;
    float zn = -view.nearPlane;
    for (int i = 0; i < 3; i++) {
        const V& p = in[i];
        const V& q = in[(i + 1) % 3];
        bool pin = p.z <= zn, qin = q.z <= zn;
        if (pin) out[n++] = p;
        if (pin != qin) {
            // The ends lie on opposite sides, so the divisor is not zero. From z = -1 to 0 with
            // near 0.5, k is 0.5.
            float k = (zn - p.z) / (q.z - p.z);
            V r;
            r.x = p.x + (q.x - p.x) * k; r.y = p.y + (q.y - p.y) * k; r.z = zn; r.ez = zn; r.w = 1;
            r.c = mixc(p.c, q.c, k);
            r.s = p.s + (q.s - p.s) * k; r.t = p.t + (q.t - p.t) * k;
            out[n++] = r;
        }
    }
    if (n < 3) return;
    // The fan keeps the corner order, so the winding that rasterize uses to find back faces
    // survives clipping.
    for (int i = 1; i + 1 < n; i++) rasterize(out[0], out[i], out[i + 1], tex, blend);
}

void Rasterizer::rasterize(const V& a, const V& b, const V& c, const Image* tex, bool blend) {
    struct S { float x, y, iw; };
    auto proj = [&](const V& v) {
        // Clipping has left z at or below -near, so w is positive and the divisions are valid.
        float w = -v.z;
        S s;
        s.x = (v.x * view.nearPlane / right / w * 0.5f + 0.5f) * width;
        s.y = (v.y * view.nearPlane / top / w * 0.5f + 0.5f) * height;  // window y, up
        s.iw = 1.0f / w;
        return s;
    };
    S p0 = proj(a), p1 = proj(b), p2 = proj(c);
    float area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    if (area <= 0) return;  // back face (counter-clockwise is front) or degenerate
    // Limiting the box to the image replaces clipping at the sides.
    int x0 = std::max(0, (int)std::floor(std::min(p0.x, std::min(p1.x, p2.x))));
    int x1 = std::min(width - 1, (int)std::ceil(std::max(p0.x, std::max(p1.x, p2.x))));
    int y0 = std::max(0, (int)std::floor(std::min(p0.y, std::min(p1.y, p2.y))));
    int y1 = std::min(height - 1, (int)std::ceil(std::max(p0.y, std::max(p1.y, p2.y))));
    RGBA fogc = view.clear;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            // Each weight is twice the area of the triangle between the pixel centre and two
            // corners. A negative one puts the centre outside; divided by area, the three sum to
            // 1.
            float w0 = (p1.x - px) * (p2.y - py) - (p2.x - px) * (p1.y - py);
            float w1 = (p2.x - px) * (p0.y - py) - (p0.x - px) * (p2.y - py);
            float w2 = (p0.x - px) * (p1.y - py) - (p1.x - px) * (p0.y - py);
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            w0 /= area; w1 /= area; w2 /= area;
            float iw = w0 * p0.iw + w1 * p1.iw + w2 * p2.iw;
            // Perspective correction, as only 1/w is linear on screen. Halfway between depths 1
            // and 3, iw is 0.667, so the nearer corner weighs 0.75 and dist is 1.5.
            float k0 = w0 * p0.iw / iw, k1 = w1 * p1.iw / iw, k2 = w2 * p2.iw / iw;
            float dist = 1.0f / iw;
            if (dist > view.farPlane) continue;
            fragments++;
            // Window y runs up but rows are stored top first, so y = 0 lands in the last row.
            size_t idx = (size_t)(height - 1 - y) * width + x;
            // At equal distance the pixel drawn first stays.
            if (dist >= depth[idx]) continue;
            RGBA col = a.c * k0 + b.c * k1 + c.c * k2;
            if (tex) {
                float s = a.s * k0 + b.s * k1 + c.s * k2, t = a.t * k0 + b.t * k1 + c.t * k2;
                RGBA tc = tex->sampleWrap(s * tex->width, (1.0f - t) * tex->height);
                col = col.mul(tc);
            }
            // Fully transparent pixels leave before the depth write, so what lies behind them can
            // still show.
            if (col.a <= 0) continue;
            if (view.fog) {
                // 1 is no fog and 0 is the clear colour: with fog from 25 to 250, distance 137.5
                // gives 0.5. fogEnd must differ from fogStart.
                float f = clampf((view.fogEnd - dist) / (view.fogEnd - view.fogStart), 0, 1);
                col = RGBA(col.r * f + fogc.r * (1 - f), col.g * f + fogc.g * (1 - f), col.b * f + fogc.b * (1 - f), col.a);
            }
            RGBA& d = color[idx];
            if (blend) {
                float al = clampf(col.a, 0, 1);
                d = RGBA(d.r * (1 - al) + col.r * al, d.g * (1 - al) + col.g * al, d.b * (1 - al) + col.b * al, 1);
            } else {
                d = RGBA(col.r, col.g, col.b, 1);
                depth[idx] = dist;
            }
        }
}

bool Rasterizer::savePng(const std::string& path) const {
    std::string ppm = path + ".ppm";
    FILE* f = std::fopen(ppm.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (const RGBA& c : color) {
        // Adding 0.5 rounds to nearest, as the cast cuts off the fraction: 0.5 becomes 128.
        unsigned char px[3] = {(unsigned char)(clampf(c.r, 0, 1) * 255 + 0.5f), (unsigned char)(clampf(c.g, 0, 1) * 255 + 0.5f),
                               (unsigned char)(clampf(c.b, 0, 1) * 255 + 0.5f)};
        std::fwrite(px, 1, 3, f);
    }
    std::fclose(f);
    // The PPM is removed only if the conversion succeeds; after a failure it stays beside the
    // target and the result is false.
    std::string cmd = "/usr/bin/convert '" + ppm + "' '" + path + "' && rm -f '" + ppm + "'";
    return std::system(cmd.c_str()) == 0;
}
