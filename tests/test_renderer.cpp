// The two sides of the drawing seam draw the same pictures: each feature of
// the fixed-function pipeline the program uses, drawn alone through the
// desktop's OpenGL 1.1 and through the ES renderer on an OpenGL ES 2.0
// context, compared pixel by pixel; the ES renderer's own mipmaps against
// the GL utility library's; its refusals.
//
// Tolerance: both paths rasterise on the same GL, and the ES path lights per
// vertex as GL 1.1 does, so what differs is rounding (matrices multiplied in
// another order, powers and square roots of another precision). A picture
// passes with a mean difference under 1 level and fewer than 0.5 % of its
// pixels more than 8 levels apart in any channel.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/stop.h"
#include "fx/particles.h"
#include "gfx/es2_clip.h"
#include "gfx/font.h"
#include "gfx/gl.h"
#include "gfx/glstate.h"
#include "gfx/mipmap.h"
#include "math/camera.h"
#include "platform/platform.h"
#include "support/gl_context.h"

namespace {

// Side of the square pictures in pixels. Several features write 64 out as a coordinate, so
// changing this alone would leave them covering another part of the picture.
constexpr int SIZE = 64;

struct Picture {
    std::vector<unsigned char> rgba;
};

struct Difference {
    double mean = 0.0;   // levels, over every RGB channel
    double beyond8 = 0;  // share of pixels with a channel more than 8 levels apart
    // Shown in the failure message to help a reader; no test sets a limit on it.
    int largest = 0;
};

// Walks the pixels of a and reads b at the same index, so both must have the same size and not be
// empty. A pixel of (10, 20, 30) against (10, 29, 33) adds 12 to the sum and, with a worst channel
// of 9, counts as beyond 8.
Difference compare(const Picture& a, const Picture& b) {
    Difference d;
    size_t pixels = a.rgba.size() / 4, over = 0;
    double sum = 0.0;
    for (size_t i = 0; i < pixels; i++) {
        int worst = 0;
        // Red, green and blue; alpha is left out of the comparison.
        for (int c = 0; c < 3; c++) {
            int v = std::abs((int)a.rgba[i * 4 + c] - (int)b.rgba[i * 4 + c]);
            sum += v;
            worst = std::max(worst, v);
        }
        if (worst > 8) over++;
        d.largest = std::max(d.largest, worst);
    }
    d.mean = sum / (pixels * 3.0);
    d.beyond8 = (double)over / pixels;
    return d;
}

// The view is as wide as it is deep: at depth 4 it reaches from -2 to 2, which holds the spheres
// of radius 1.4 drawn there. It ends in modelview mode with the identity loaded, so a feature can
// place lights in eye space and then move its model.
void perspectiveView() {
    gl.Viewport(0, 0, SIZE, SIZE);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(-0.5, 0.5, -0.5, 0.5, 1.0, 20.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

// One unit is one pixel with the origin at the bottom left, so features give their shapes in pixel
// coordinates.
void orthoView() {
    gl.Viewport(0, 0, SIZE, SIZE);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, SIZE, 0, SIZE, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

// A sphere of triangles with unit normals, centred on the origin.
void sphere(float radius, int slices = 24, int stacks = 16) {
    // i runs round the y axis and j from the top pole to the bottom one. The normal and texture
    // coordinate go before the vertex because Vertex3f takes whatever values are current.
    auto point = [&](int i, int j) {
        float theta = (float)i / slices * 6.2831853f, phi = (float)j / stacks * 3.14159265f;
        float n[3] = {std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
        gl.Normal3fv(n);
        gl.TexCoord2f((float)i / slices, (float)j / stacks);
        gl.Vertex3f(n[0] * radius, n[1] * radius, n[2] * radius);
    };
    gl.Begin(GL_TRIANGLES);
    // Two triangles for each cell of the grid; at the poles one of the two collapses to nothing.
    // The default grid sends 24 * 16 * 6 = 2304 vertices.
    for (int j = 0; j < stacks; j++)
        for (int i = 0; i < slices; i++) {
            point(i, j), point(i, j + 1), point(i + 1, j + 1);
            point(i, j), point(i + 1, j + 1), point(i + 1, j);
        }
    gl.End();
}

// Sets both faces, emission included, so a feature that wants a glow must set its emission after
// this call.
void material(float shininess) {
    const float ambient[4] = {0.3f, 0.3f, 0.35f, 1.0f}, diffuse[4] = {0.8f, 0.7f, 0.6f, 1.0f};
    const float specular[4] = {0.6f, 0.6f, 0.6f, 1.0f}, emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

// GL transforms the position by the modelview matrix current at the call. Features therefore call
// this before they translate the model, which keeps the light fixed relative to the eye. A w of 0
// in the position makes it a direction, 1 a place.
void light(GLenum id, const float position[4], const float colour[3]) {
    const float diffuse[4] = {colour[0], colour[1], colour[2], 1.0f};
    const float ambient[4] = {colour[0] * 0.1f, colour[1] * 0.1f, colour[2] * 0.1f, 1.0f};
    gl.Lightfv(id, GL_POSITION, position);
    gl.Lightfv(id, GL_DIFFUSE, diffuse);
    gl.Lightfv(id, GL_SPECULAR, diffuse);
    gl.Lightfv(id, GL_AMBIENT, ambient);
    gl.Enable(id);
}

// A checkered RGB or RGBA image with a gradient, sides w x h.
std::vector<unsigned char> checker(int w, int h, int components) {
    std::vector<unsigned char> p((size_t)w * h * components);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char* t = &p[((size_t)y * w + x) * components];
            // Squares of 4 by 4 texels. Red grows along x in the dark squares and blue grows along
            // y everywhere, so a flipped or transposed image gives a different picture. Texel (0,
            // 0) is (0, 40, 0) and texel (4, 0) is (230, 200, 0).
            bool on = ((x / 4) + (y / 4)) % 2;
            t[0] = on ? 230 : (unsigned char)(x * 255 / w);
            t[1] = on ? 200 : 40;
            t[2] = (unsigned char)(y * 255 / h);
            if (components == 4) t[3] = (unsigned char)((x + y) * 255 / (w + h));
        }
    return p;
}

// Leaves the new texture bound, which the callers rely on, and hands them the name to delete.
GLuint mipmappedTexture(int components) {
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Takes one mipmap level per pixel without blending two, so a different choice of level shows
    // as a visible edge.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    std::vector<unsigned char> image = checker(64, 64, components);
    // The rows of the image follow each other without padding.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // EXPECT and not ASSERT, because a fatal check can only return from a void function.
    EXPECT_EQ(gl.Build2DMipmaps(GL_TEXTURE_2D, components, 64, 64, components == 4 ? GL_RGBA : GL_RGB,
                                GL_UNSIGNED_BYTE, image.data()),
              0);
    return name;
}

// The floor runs from depth 1.5 to 16 with the texture repeated 4 times across and 8 times along.
// Its texels shrink with distance, which brings several mipmap levels into one picture. White
// vertices let modulation pass the texture unchanged.
void receedingPlane() {
    gl.Begin(GL_TRIANGLE_STRIP);
    gl.Color4f(1, 1, 1, 1);
    gl.TexCoord2f(0, 0), gl.Vertex3f(-2, -1, -1.5f);
    gl.TexCoord2f(4, 0), gl.Vertex3f(2, -1, -1.5f);
    gl.TexCoord2f(0, 8), gl.Vertex3f(-2, -1, -16);
    gl.TexCoord2f(4, 8), gl.Vertex3f(2, -1, -16);
    gl.End();
}

// draw runs once per renderer, on a context of its own, and must issue the same calls both times.
struct Feature {
    const char* name;
    std::function<void()> draw;
};

const Feature FEATURES[] = {
    {"unlit colours: strip, fan, quads",
     [] {
         orthoView();
         gl.Enable(GL_CULL_FACE);  // a triangle of the wrong winding would go
         gl.Begin(GL_TRIANGLE_STRIP);
         gl.Color4f(1, 0, 0, 1), gl.Vertex2f(0, 0);
         gl.Color4f(0, 1, 0, 1), gl.Vertex2f(64, 0);
         gl.Color4f(0, 0, 1, 1), gl.Vertex2f(0, 32);
         gl.Vertex2f(64, 32);  // the colour set once holds for the next vertex too
         gl.End();
         gl.Begin(GL_TRIANGLE_FAN);
         gl.Color4f(1, 1, 0, 1), gl.Vertex2f(32, 48);
         // Nine rim points about 45 degrees apart; the last falls practically on the first and
         // closes the disc. Their colours differ, so the seam is visible.
         for (int i = 0; i <= 8; i++) {
             gl.Color4f(i / 8.0f, 0.5f, 1 - i / 8.0f, 1);
             gl.Vertex2f(32 + 15 * std::cos(i * 0.785f), 48 + 15 * std::sin(i * 0.785f));
         }
         gl.End();
     }},
    {"directional light",
     [] {
         perspectiveView();
         // The last component is 0, so this is a direction and distance plays no part.
         const float pos[4] = {1, 1, 1, 0}, colour[3] = {1, 0.9f, 0.7f};
         gl.Enable(GL_LIGHTING);
         light(GL_LIGHT0, pos, colour);
         material(20);
         gl.Translatef(0, 0, -4);
         sphere(1.4f);
     }},
    {"positional light with attenuation, local viewer",
     [] {
         perspectiveView();
         // Highlights now use the direction from each vertex to the eye in place of one fixed
         // direction.
         gl.LightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
         const float pos[4] = {1.5f, 1, -2, 1}, colour[3] = {1.6f, 1.2f, 0.9f};
         gl.Enable(GL_LIGHTING);
         light(GL_LIGHT1, pos, colour);
         // The three terms add up to a divisor: at distance 2 it is 0.6 + 0.4 + 0.4 = 1.4, leaving
         // about 0.71 of the light. The vertices of the sphere lie at different distances, so each
         // term counts.
         gl.Lightf(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 0.6f);
         gl.Lightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.2f);
         gl.Lightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 0.1f);
         material(8);
         gl.Translatef(0, 0, -4);
         sphere(1.4f);
     }},
    {"spot light",
     [] {
         perspectiveView();
         // The spot sits at the eye and points almost straight ahead.
         const float pos[4] = {0, 0, 0, 1}, colour[3] = {1, 1, 1}, dir[3] = {0.1f, 0.05f, -1};
         gl.Enable(GL_LIGHTING);
         light(GL_LIGHT2, pos, colour);
         gl.Lightfv(GL_LIGHT2, GL_SPOT_DIRECTION, dir);
         gl.Lightf(GL_LIGHT2, GL_SPOT_CUTOFF, 12.0f);
         gl.Lightf(GL_LIGHT2, GL_SPOT_EXPONENT, 6.0f);
         material(30);
         gl.Translatef(0, 0, -4);
         // Lighting is worked out at the vertices, so the rim of the 12 degree cone can only be as
         // fine as the mesh. This sphere has twice the usual slices and stacks.
         sphere(1.4f, 48, 32);
     }},
    {"eight lights, emission and the light model's ambient",
     [] {
         perspectiveView();
         gl.LightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
         const float ambient[4] = {0.1f, 0.15f, 0.2f, 1};
         gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
         gl.Enable(GL_LIGHTING);
         // Eight is the number of lights GL 1.1 guarantees. Odd ones are positional and even ones
         // directional, so both kinds are summed in one picture.
         for (int i = 0; i < 8; i++) {
             float a = i * 0.785f;
             const float pos[4] = {2 * std::cos(a), 2 * std::sin(a), -2.5f, i % 2 ? 1.0f : 0.0f};
             const float colour[3] = {0.3f + 0.1f * (i % 3), 0.2f + 0.1f * (i % 4), 0.5f - 0.05f * i};
             light(GL_LIGHT0 + i, pos, colour);
         }
         material(12);
         const float emission[4] = {0.05f, 0.1f, 0.0f, 1};
         // Has to follow material(), which sets the emission to black.
         gl.Materialfv(GL_FRONT, GL_EMISSION, emission);
         gl.Translatef(0, 0, -4);
         // The lights are already fixed in eye space, so this turns the sphere and its normals
         // under them.
         gl.Rotatef(30, 0.3f, 1, 0.2f);
         sphere(1.4f);
     }},
    {"scaled model: normals scaled with it",
     [] {
         perspectiveView();
         const float pos[4] = {-1, 2, 1, 0}, colour[3] = {1, 1, 1};
         gl.Enable(GL_LIGHTING);
         light(GL_LIGHT0, pos, colour);
         material(10);
         gl.Translatef(0, 0, -4);
         // Normals go through the inverse of the scale and grow to 1 / 0.7, about 1.43 times unit
         // length. GL_NORMALIZE is left off, so the lighting comes out stronger by that much and
         // the ES side has to match it. The radius on screen is 2.0 * 0.7 = 1.4, as in the other
         // lit features.
         gl.Scalef(0.7f, 0.7f, 0.7f);
         sphere(2.0f);
     }},
    {"linear fog",
     [] {
         perspectiveView();
         const float fogColour[4] = {0.2f, 0.3f, 0.6f, 1};
         gl.Fogi(GL_FOG_MODE, GL_LINEAR);
         // The strip reaches beyond both ends of the fog: nearer than 2 it keeps its own colour,
         // past 12 it is pure fog colour, and at depth 7 it is (12 - 7) / 10 = half of each.
         gl.Fogf(GL_FOG_START, 2.0f);
         gl.Fogf(GL_FOG_END, 12.0f);
         gl.Fogfv(GL_FOG_COLOR, fogColour);
         gl.Enable(GL_FOG);
         gl.Begin(GL_TRIANGLE_STRIP);
         gl.Color4f(1, 0.9f, 0.2f, 1), gl.Vertex3f(-2, -1, -1.5f);
         gl.Color4f(0.2f, 1, 0.4f, 1), gl.Vertex3f(2, -1, -1.5f);
         gl.Color4f(1, 0.2f, 0.9f, 1), gl.Vertex3f(-2, -1, -16);
         gl.Color4f(1, 1, 1, 1), gl.Vertex3f(2, -1, -16);
         gl.End();
     }},
    {"texture modulate with mipmaps (RGB)",
     [] {
         perspectiveView();
         GLuint t = mipmappedTexture(3);
         gl.Enable(GL_TEXTURE_2D);
         receedingPlane();
         gl.DeleteTextures(1, &t);
     }},
    {"texture modulate with mipmaps (RGBA), a texture matrix",
     [] {
         perspectiveView();
         GLuint t = mipmappedTexture(4);
         gl.Enable(GL_TEXTURE_2D);
         gl.Enable(GL_BLEND);
         gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         gl.MatrixMode(GL_TEXTURE);
         gl.Translatef(0.3f, 0.6f, 0);
         gl.MatrixMode(GL_MODELVIEW);
         receedingPlane();
         gl.MatrixMode(GL_TEXTURE);
         gl.LoadIdentity();
         gl.MatrixMode(GL_MODELVIEW);
         gl.DeleteTextures(1, &t);
     }},
    {"texture matrix scrolled far, repeating and clamped",
     [] {
         // A scroll that has run long: the translation's whole turns change
         // nothing on a repeating texture, everything on a clamped one.
         perspectiveView();
         GLuint t = mipmappedTexture(3);
         gl.Enable(GL_TEXTURE_2D);
         gl.MatrixMode(GL_TEXTURE);
         gl.Translatef(1037.25f, -2411.5f, 0);
         gl.MatrixMode(GL_MODELVIEW);
         gl.PushMatrix();
         gl.Translatef(-1.2f, 0, 0);
         gl.Scalef(0.5f, 1, 1);
         receedingPlane();
         gl.PopMatrix();
         gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
         gl.MatrixMode(GL_TEXTURE);
         gl.LoadIdentity();
         gl.Translatef(-0.75f, 1.5f, 0);
         gl.MatrixMode(GL_MODELVIEW);
         gl.PushMatrix();
         gl.Translatef(1.2f, 0, 0);
         gl.Scalef(0.5f, 1, 1);
         receedingPlane();
         gl.PopMatrix();
         gl.MatrixMode(GL_TEXTURE);
         gl.LoadIdentity();
         gl.MatrixMode(GL_MODELVIEW);
         gl.DeleteTextures(1, &t);
     }},
    {"sphere map",
     [] {
         perspectiveView();
         GLuint t = mipmappedTexture(3);
         gl.Enable(GL_TEXTURE_2D);
         gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
         gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
         gl.Enable(GL_TEXTURE_GEN_S);
         gl.Enable(GL_TEXTURE_GEN_T);
         gl.Color4f(1, 1, 1, 1);
         gl.Translatef(0, 0, -4);
         sphere(1.5f);
         gl.Disable(GL_TEXTURE_GEN_S);
         gl.Disable(GL_TEXTURE_GEN_T);
         gl.DeleteTextures(1, &t);
     }},
    {"alpha test at and around its reference",
     [] {
         orthoView();
         const GLenum funcs[6] = {GL_GREATER, GL_GEQUAL, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_NOTEQUAL};
         for (int row = 0; row < 6; row++) {
             gl.Enable(GL_ALPHA_TEST);
             gl.AlphaFunc(funcs[row], 0.5f);
             for (int i = 0; i < 16; i++) {
                 // 0.5 exactly in column 8, then half steps of 8 bits either
                 // side: alphas that fall on a step and halfway between steps.
                 float a = 0.5f + (i - 8) / 510.0f;
                 gl.Color4f(1, 1 - i / 16.0f, 0.5f, a);
                 gl.Begin(GL_TRIANGLE_STRIP);
                 gl.Vertex2f(i * 4.0f, row * 10.0f), gl.Vertex2f(i * 4.0f + 4, row * 10.0f);
                 gl.Vertex2f(i * 4.0f, row * 10.0f + 10), gl.Vertex2f(i * 4.0f + 4, row * 10.0f + 10);
                 gl.End();
             }
         }
     }},
    {"blending: added and mixed",
     [] {
         orthoView();
         gl.Enable(GL_BLEND);
         for (int k = 0; k < 2; k++) {
             gl.BlendFunc(GL_SRC_ALPHA, k ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
             for (int i = 0; i < 3; i++) {
                 gl.Color4f(i == 0, i == 1, i == 2, 0.6f);
                 float x = 8.0f + 10 * i, y = 4.0f + 30 * k;
                 gl.Begin(GL_TRIANGLE_STRIP);
                 gl.Vertex2f(x, y), gl.Vertex2f(x + 24, y), gl.Vertex2f(x, y + 24), gl.Vertex2f(x + 24, y + 24);
                 gl.End();
             }
         }
     }},
    {"depth test and mask",
     [] {
         perspectiveView();
         gl.Enable(GL_DEPTH_TEST);
         gl.DepthFunc(GL_LEQUAL);
         gl.Color4f(1, 0, 0, 1);
         gl.Translatef(0, 0, -4);
         sphere(1.2f);
         gl.DepthMask(GL_FALSE);
         gl.Color4f(0, 1, 0, 1);
         gl.Rotatef(40, 0, 0, 1);
         gl.Begin(GL_TRIANGLES);
         gl.Vertex3f(-2, -2, 0.5f), gl.Vertex3f(2, -1, -0.5f), gl.Vertex3f(0, 2, 0);
         gl.End();
         gl.DepthMask(GL_TRUE);
         gl.Disable(GL_DEPTH_TEST);
     }},
    {"lines, one pixel and wide",
     [] {
         orthoView();
         gl.Enable(GL_BLEND);
         gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
         for (int k = 0; k < 3; k++) {
             gl.LineWidth(1.0f + 2 * k);
             gl.Begin(GL_LINES);
             for (int i = 0; i < 4; i++) {
                 float y = 4.0f + k * 20 + i * 4;
                 gl.Color4f(0.2f * i, 0.5f, 1, 1 - 0.2f * i), gl.Vertex2f(0, y);
                 gl.Color4f(1, 0.5f, 0.2f * i, 1 - 0.2f * i), gl.Vertex2f(64, y);
             }
             gl.End();
         }
         // Along the edges of a smaller viewport: the widened line reaches
         // past them, as GL draws it.
         gl.Viewport(8, 8, 48, 48);
         gl.LineWidth(3.0f);
         gl.Begin(GL_LINES);
         gl.Color4f(1, 1, 1, 1);
         gl.Vertex2f(0, 0), gl.Vertex2f(64, 0);
         gl.Vertex2f(64, 0), gl.Vertex2f(64, 64);
         gl.End();
         gl.LineWidth(1.0f);
     }},
    {"text",
     [] {
         orthoView();
         GLuint t = mipmappedTexture(4);
         gl.Enable(GL_TEXTURE_2D);
         gl.Enable(GL_BLEND);
         gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         Font f;
         initFont(f, t, 6.0f, 8.0f);
         setColor(f, 1.0f, 0.8f, 0.4f, 1.0f);
         printText(f, 2.0f, 40.0f, "Ombrixal\n%d", 1994);
         gl.DeleteTextures(1, &t);
     }},
    {"particles",
     [] {
         perspectiveView();
         GLuint t = mipmappedTexture(3);
         gl.Enable(GL_TEXTURE_2D);
         gl.Enable(GL_BLEND);
         gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
         for (int i = 0; i < 16; i++) camera.modelview[i] = (i % 5 == 0) ? 1.0f : 0.0f;
         camera.position = Vec3(0, 0, 0);
         ParticleSystem ps;
         ps.allocate(24);
         ps.setupStarField(t, 0.8f, 0.0f, -2, 2, -2, 2, -8, -3, 12.0f);
         for (int i = 0; i < 24; i++) {
             Particle& p = ps.particles[i];
             p.position = Vec3(-1.8f + 0.15f * i, std::sin(i * 0.7f) * 1.5f, -3.0f - 0.2f * i);
             p.color = Color4(0.5f + 0.02f * i, 0.8f, 1.0f - 0.03f * i, 12.0f);  // alpha: the fade distance
             p.alive = 1;
         }
         ps.draw();
         gl.DeleteTextures(1, &t);
     }},
    {"lines through the eye's plane, clipped at the near plane",
     [] {
         perspectiveView();
         // Each runs from well in front of the eye to behind it (the second
         // through w = 0 exactly), its colour changing along it: the part
         // drawn ends on the near plane with the colour there.
         const float ends[3][2][3] = {{{-1.5f, -1.0f, -4.0f}, {1.0f, 0.8f, 1.0f}},
                                      {{1.6f, -1.2f, -4.0f}, {-0.4f, 0.6f, 0.0f}},
                                      {{-1.0f, 1.5f, -5.0f}, {0.5f, -0.5f, 3.0f}}};
         for (int k = 0; k < 2; k++) {
             gl.LineWidth(k ? 5.0f : 1.0f);
             gl.Begin(k ? GL_LINE_STRIP : GL_LINES);
             for (const auto& e : ends) {
                 gl.Color4f(1, 0.2f + 0.6f * k, 0, 1), gl.Vertex3fv(e[0]);
                 gl.Color4f(0, 0.2f, 1, 1), gl.Vertex3fv(e[1]);
                 if (!k) continue;
                 gl.End();
                 gl.Begin(GL_LINE_STRIP);
             }
             gl.End();
             gl.MatrixMode(GL_MODELVIEW);
             gl.Translatef(0.4f, 0.3f, 0.0f);
         }
         gl.LineWidth(1.0f);
     }},
    {"a tube through the eye's plane, clipped at the near plane",
     [] {
         perspectiveView();
         GLuint t = mipmappedTexture(3);
         gl.Enable(GL_TEXTURE_2D);
         gl.Enable(GL_DEPTH_TEST);
         // Its first ring lies in the eye's plane (w = 0, a hair off as a
         // rounded yaw leaves it), the second behind the eye: every wall
         // quad between them and the third ring crosses the near plane.
         const float rings[3] = {1.0f, 3.0e-7f, -12.0f};
         for (int r = 0; r + 1 < 3; r++) {
             gl.Begin(GL_QUAD_STRIP);
             for (int i = 0; i <= 12; i++) {
                 const float a = (float)i / 12 * 6.2831853f, x = std::cos(a) * 1.5f, y = std::sin(a) * 1.5f;
                 gl.Color4f(1, 1, 1, 1);
                 gl.TexCoord2f((float)i / 3, (float)r * 2);
                 gl.Vertex3f(x, y, rings[r] * (1.0f + 0.1f * x));
                 gl.TexCoord2f((float)i / 3, (float)(r + 1) * 2);
                 gl.Vertex3f(x, y, rings[r + 1] * (1.0f + 0.1f * x));
             }
             gl.End();
         }
         gl.DeleteTextures(1, &t);
     }},
};

class Renderers : public testing::TestWithParam<size_t> {
protected:
    // The picture of draw() on a fresh context of the given renderer.
    bool render(RendererKind kind, const std::function<void()>& draw, Picture& out) {
        // Closes a context an earlier test may have left open. A new one per picture means that no
        // state, error flag or texture passes from one renderer to the other.
        closeTestGLContext();
        // False tells the caller to skip the test, since a machine may have no display or no ES
        // 2.0.
        if (!openTestGLContext(SIZE, SIZE, kind)) return false;
        EXPECT_EQ(activeRenderer(), kind);
        gl.ClearColor(0.05f, 0.05f, 0.1f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        out.rgba.assign((size_t)SIZE * SIZE * 4, 0);
        // The pixels must be read before the context closes.
        readTestPixels(0, 0, SIZE, SIZE, out.rgba.data());
        EXPECT_EQ(gl.GetError(), (GLenum)GL_NO_ERROR) << rendererName(kind);
        closeTestGLContext();
        return true;
    }
};

// gtest wants parameter names that are unique and made of letters, digits and underscores. "spot
// light" becomes spot_light, and "lines, one pixel and wide" is cut at the comma to lines.
std::string featureName(const testing::TestParamInfo<size_t>& info) {
    std::string name;
    for (const char* c = FEATURES[info.param].name; *c && *c != ':' && *c != ','; c++)
        name += std::isalnum((unsigned char)*c) ? *c : '_';
    return name;
}

}  // namespace

TEST_P(Renderers, DrawTheSamePicture) {
    const Feature& f = FEATURES[GetParam()];
    Picture desktop, es;
    ASSERT_TRUE(render(RENDERER_GL11, f.draw, desktop)) << "no OpenGL 1.1 context";
    ASSERT_TRUE(render(RENDERER_ES2, f.draw, es)) << "no OpenGL ES 2.0 context";
    // A picture of nothing but the clear colour shows nothing.
    Picture blank = desktop;
    for (size_t i = 0; i < blank.rgba.size(); i += 4) blank.rgba[i] = 13, blank.rgba[i + 1] = 13, blank.rgba[i + 2] = 26;
    EXPECT_GT(compare(desktop, blank).mean, 2.0) << f.name << ": the feature draws nothing to compare";
    Difference d = compare(desktop, es);
    EXPECT_LT(d.mean, 1.0) << f.name;
    EXPECT_LT(d.beyond8, 0.005) << f.name << " (largest difference " << d.largest << ")";
}

// The parameter is an index into FEATURES and the range follows the table's size, so a new entry
// becomes a test by itself.
INSTANTIATE_TEST_SUITE_P(EachFeature, Renderers, testing::Range<size_t>(0, sizeof FEATURES / sizeof FEATURES[0]),
                         featureName);

// Our box filter against gluBuild2DMipmaps, level by level, for square and
// oblong power-of-two images of 3 and 4 components.
TEST(Mipmaps, EveryLevelEqualsTheUtilityLibrarys) {
    closeTestGLContext();
    ASSERT_TRUE(openTestGLContext(SIZE, SIZE, RENDERER_GL11)) << "no OpenGL 1.1 context";
    struct Case {
        int width, height, components;
    } cases[] = {{64, 64, 3}, {64, 64, 4}, {128, 16, 3}, {4, 32, 4}, {1, 8, 3}};
    for (const Case& c : cases) {
        std::vector<unsigned char> image = checker(c.width, c.height, c.components);
        const GLenum format = c.components == 4 ? GL_RGBA : GL_RGB;
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, c.components, c.width, c.height, format, GL_UNSIGNED_BYTE,
                                    image.data()),
                  0);
        std::vector<MipLevel> ours = buildMipmaps(image.data(), c.width, c.height, c.components,
                                                  (size_t)c.width * c.components);
        for (size_t level = 0; level < ours.size(); level++) {
            std::vector<unsigned char> theirs(ours[level].texels.size());
            GLint w = 0, h = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, (GLint)level, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, (GLint)level, GL_TEXTURE_HEIGHT, &h);
            ASSERT_EQ(w, ours[level].width);
            ASSERT_EQ(h, ours[level].height);
            glGetTexImage(GL_TEXTURE_2D, (GLint)level, format, GL_UNSIGNED_BYTE, theirs.data());
            EXPECT_EQ(theirs, ours[level].texels)
                << c.width << "x" << c.height << "x" << c.components << " level " << level;
        }
        EXPECT_EQ(ours.back().width * ours.back().height, 1);
        glDeleteTextures(1, &name);
    }
    closeTestGLContext();
}

TEST(Mipmaps, SidesGoToTheNearestPowerOfTwo) {
    // The border is the midpoint between two powers, and the midpoint itself goes up: 95 becomes
    // 64, 96 becomes 128, and 3 becomes 4.
    const int sides[][2] = {{1, 1}, {2, 2}, {3, 4}, {5, 4}, {6, 8}, {7, 8}, {12, 16}, {100, 128}, {96, 128}, {95, 64}};
    for (const auto& s : sides) EXPECT_EQ(nearestPowerOfTwo(s[0]), s[1]) << s[0];
    std::vector<unsigned char> image = checker(6, 3, 3);
    // 18 is the row length in bytes, 6 texels of 3. The image is first brought to 8 x 4 and then
    // halved from there.
    std::vector<MipLevel> levels = buildMipmaps(image.data(), 6, 3, 3, 18);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels[0].width, 8);
    EXPECT_EQ(levels[0].height, 4);
    // A zero side and a component count of 5 both give an empty list of levels.
    EXPECT_TRUE(buildMipmaps(image.data(), 0, 3, 3, 0).empty());
    EXPECT_TRUE(buildMipmaps(image.data(), 6, 3, 5, 30).empty());
}

// The ES renderer refuses a context it cannot serve and says what is missing.
TEST(Es2Renderer, RefusesAContextWithoutEs2) {
    closeTestGLContext();
    ASSERT_TRUE(openTestGLContext(SIZE, SIZE, RENDERER_GL11)) << "no OpenGL 1.1 context";
    std::string error;
    // The desktop's compatibility context is not an ES one.
    EXPECT_FALSE(useEs2Renderer(platGlProcAddress, error));
    EXPECT_NE(error.find("is not OpenGL ES 2.0 or later"), std::string::npos) << error;
    EXPECT_EQ(activeRenderer(), RENDERER_GL11);
    // A loader without shaders.
    EXPECT_FALSE(useEs2Renderer(
        [](const char* name) -> void* {
            return std::string(name).find("Shader") != std::string::npos ? nullptr : platGlProcAddress(name);
        },
        error));
    EXPECT_NE(error.find("lacks OpenGL ES 2.0 entry points: glAttachShader, glCompileShader"), std::string::npos)
        << error;
    EXPECT_EQ(activeRenderer(), RENDERER_GL11);
    closeTestGLContext();
}

// A shader that will not build ends the run (exit 1) with its log; the
// window opening refuses it before anything is drawn.
TEST(Es2Renderer, ShaderThatFailsToBuildEndsTheRunWithItsLog) {
    closeTestGLContext();
    clearStopRequest();
    setShaderFailureForTest(true);
    testing::internal::CaptureStderr();
    bool opened = openTestGLContext(SIZE, SIZE, RENDERER_ES2);
    std::string err = testing::internal::GetCapturedStderr();
    setShaderFailureForTest(false);
    EXPECT_FALSE(opened);
    EXPECT_NE(err.find("vertex shader failed to compile"), std::string::npos) << err;
    EXPECT_NE(err.find("--- source ---"), std::string::npos) << err;

    // Mid-run: a new combination of state builds a new shader, which fails.
    ASSERT_TRUE(openTestGLContext(SIZE, SIZE, RENDERER_ES2)) << "no OpenGL ES 2.0 context";
    orthoView();
    setShaderFailureForTest(true);
    testing::internal::CaptureStderr();
    gl.Enable(GL_FOG);
    gl.Begin(GL_TRIANGLES);
    gl.Vertex2f(0, 0), gl.Vertex2f(10, 0), gl.Vertex2f(0, 10);
    gl.End();
    gl.Finish();
    err = testing::internal::GetCapturedStderr();
    setShaderFailureForTest(false);
    EXPECT_TRUE(stopRequested());
    EXPECT_EQ(stopExitCode(), 1);
    EXPECT_NE(err.find("renderer: vertex shader failed to compile"), std::string::npos) << err;
    clearStopRequest();
    closeTestGLContext();
}

// Between Begin and End GL takes no state change: the ES renderer refuses it
// with GL_INVALID_OPERATION, as GL 1.1 does, and the primitive is drawn
// whole under the state it began with.
TEST(Es2Renderer, StateChangesBetweenBeginAndEndAreRefused) {
    Picture pictures[2];
    for (RendererKind kind : {RENDERER_GL11, RENDERER_ES2}) {
        closeTestGLContext();
        ASSERT_TRUE(openTestGLContext(SIZE, SIZE, kind)) << "no " << rendererName(kind) << " context";
        orthoView();
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Color4f(1, 0.5f, 0.25f, 1);
        gl.Begin(GL_TRIANGLES);
        gl.Vertex2f(0, 0);
        gl.Enable(GL_BLEND);
        gl.MatrixMode(GL_PROJECTION);
        gl.Translatef(0.5f, 0, 0);
        GLuint texture = 7;
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.Vertex2f(60, 0);
        gl.Vertex2f(0, 60);
        gl.End();
        EXPECT_EQ(gl.GetError(), (GLenum)GL_INVALID_OPERATION) << rendererName(kind);
        EXPECT_EQ(gl.IsEnabled(GL_BLEND), GL_FALSE) << rendererName(kind);
        GLint mode = 0;
        gl.GetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW) << rendererName(kind);
        pictures[kind].rgba.assign((size_t)SIZE * SIZE * 4, 0);
        readTestPixels(0, 0, SIZE, SIZE, pictures[kind].rgba.data());
        closeTestGLContext();
    }
    Difference d = compare(pictures[RENDERER_GL11], pictures[RENDERER_ES2]);
    EXPECT_LT(d.mean, 1.0);
    EXPECT_EQ(pictures[RENDERER_ES2].rgba[(10 * SIZE + 10) * 4], 255);  // the triangle is there
}

// Near-plane clipping as GL clips: the part of a triangle outside the plane
// goes, the corners made on the cut edges take attributes interpolated along
// them, the winding stays, and a corner on an edge two triangles share is the
// same in both.
TEST(NearPlaneClip, CutsTrianglesAsGlDoes) {
    const float plane[4] = {0, 0, -1, 0};  // inside where z <= 0
    // Vertices of position and one attribute (the last float).
    struct Case {
        const char* name;
        std::vector<float> in;
        bool changed;
        std::vector<float> out;
    };
    const Case cases[] = {
        {"all inside: untouched", {0, 0, -1, 5, 1, 0, -1, 6, 0, 1, 0, 7}, false, {0, 0, -1, 5, 1, 0, -1, 6, 0, 1, 0, 7}},
        {"all outside: gone", {0, 0, 1, 5, 1, 0, 1, 6, 0, 1, 2, 7}, true, {}},
        {"one corner outside: a quad of two triangles",
         {0, 0, -1, 0, 2, 0, -1, 2, 0, 2, 1, 4},
         true,
         // polygon: v0, v1, cut(v1->v2) at t = 1/2, cut(v0->v2) at t = 1/2; fan from v0
         {0, 0, -1, 0, 2, 0, -1, 2, 1, 1, 0, 3, 0, 0, -1, 0, 1, 1, 0, 3, 0, 1, 0, 2}},
        {"two corners outside: one smaller triangle",
         {0, 0, -3, 0, 4, 0, 1, 4, 0, 4, 1, 8},
         true,
         {0, 0, -3, 0, 3, 0, 0, 3, 0, 3, 0, 6}},
        {"a corner in the plane stays, nothing is cut", {0, 0, 0, 1, 1, 0, -1, 2, 0, 1, -1, 3}, false,
         {0, 0, 0, 1, 1, 0, -1, 2, 0, 1, -1, 3}},
    };
    std::vector<float> scratch;
    for (const Case& c : cases) {
        std::vector<float> v = {9, 9, 9, 9};  // a vertex before the start stays as it is
        v.insert(v.end(), c.in.begin(), c.in.end());
        EXPECT_EQ(es2::clipTriangles(v, 4, 4, plane, scratch), c.changed) << c.name;
        std::vector<float> want = {9, 9, 9, 9};
        want.insert(want.end(), c.out.begin(), c.out.end());
        ASSERT_EQ(v.size(), want.size()) << c.name;
        for (size_t i = 0; i < v.size(); i++) EXPECT_FLOAT_EQ(v[i], want[i]) << c.name << " float " << i;
    }

    // Two triangles sharing the edge (0,0,-1)-(0,2,3), in opposite
    // directions: the corner made on it, a quarter of the way out, is the
    // same bit for bit (interpolated from the inside end in both).
    std::vector<float> pair = {0, 0, -1, 0.1f, 0, 2, 3, 0.9f, -1, 0, -1, 0.5f,
                               0, 2, 3, 0.9f, 0, 0, -1, 0.1f, 1, 0, -1, 0.5f};
    ASSERT_TRUE(es2::clipTriangles(pair, 0, 4, plane, scratch));
    const std::vector<float> corner = {0, 0.5f, 0, 0.1f + 0.25f * (0.9f - 0.1f)};
    int cuts = 0;
    for (size_t i = 0; i + 4 <= pair.size(); i += 4)
        if (pair[i] == 0.0f && pair[i + 2] == 0.0f) {
            EXPECT_EQ(std::vector<float>(pair.begin() + i, pair.begin() + i + 4), corner) << "vertex " << i / 4;
            cuts++;
        }
    EXPECT_GE(cuts, 2);

    // The winding of what is kept is the triangle's: every triangle out
    // faces as the input did (counter-clockwise seen from +z).
    for (size_t i = 0; i + 12 <= pair.size(); i += 12) {
        const float* a = &pair[i];
        const float* b = a + 4;
        const float* cc = a + 8;
        const float z = (b[0] - a[0]) * (cc[1] - a[1]) - (b[1] - a[1]) * (cc[0] - a[0]);
        EXPECT_GT(z, 0.0f) << "triangle " << i / 12;
    }
}

// A segment with an end outside the near plane ends on it, every attribute
// taken along the segment from the inside end; one wholly outside goes.
TEST(NearPlaneClip, CutsSegmentsAsGlDoes) {
    const float plane[4] = {0, 0, -1, -1};  // inside where z <= -1
    struct Case {
        const char* name;
        std::vector<float> a, b;  // x y z and one attribute
        bool kept;
        std::vector<float> wantA, wantB;
    };
    const Case cases[] = {
        {"both inside: untouched", {0, 0, -2, 1}, {1, 1, -3, 2}, true, {0, 0, -2, 1}, {1, 1, -3, 2}},
        {"both outside: gone", {0, 0, 0, 1}, {1, 1, 2, 2}, false, {}, {}},
        {"the second end behind the eye", {0, 0, -3, 0}, {4, 2, 1, 8}, true, {0, 0, -3, 0}, {2, 1, -1, 4}},
        {"the first end in the eye's plane", {4, 0, 0, 10}, {0, 4, -4, 2}, true, {3, 1, -1, 8}, {0, 4, -4, 2}},
        {"an end on the near plane stays", {1, 1, -1, 5}, {2, 2, -5, 6}, true, {1, 1, -1, 5}, {2, 2, -5, 6}},
    };
    for (const Case& c : cases) {
        std::vector<float> a = c.a, b = c.b;
        ASSERT_EQ(es2::clipSegment(a.data(), b.data(), 4, plane), c.kept) << c.name;
        if (!c.kept) continue;
        for (int k = 0; k < 4; k++) {
            EXPECT_FLOAT_EQ(a[k], c.wantA[k]) << c.name << " first end, float " << k;
            EXPECT_FLOAT_EQ(b[k], c.wantB[k]) << c.name << " second end, float " << k;
        }
    }
}

// The ES renderer records the frame and draws it at Flush (or ReadPixels,
// Finish) with one upload of its vertices, however many matrices and states
// the frame went through: draws of one state and transform are one draw call.
TEST(Es2Renderer, RecordsTheFrameAndDrawsItWithOneUpload) {
    closeTestGLContext();
    ASSERT_TRUE(openTestGLContext(SIZE, SIZE, RENDERER_ES2)) << "no OpenGL ES 2.0 context";
    orthoView();
    gl.Flush();
    const RendererCounts before = rendererCounts();
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < 4; i++) {
        gl.PushMatrix();
        gl.Translatef(16.0f * i, 0, 0);
        for (int k = 0; k < 3; k++) {  // three primitives under one state: one draw
            gl.Begin(GL_TRIANGLES);
            gl.Color4f(1, 0.25f * i, 0, 1);
            gl.Vertex2f(0, 20.0f * k), gl.Vertex2f(12, 20.0f * k), gl.Vertex2f(0, 20.0f * k + 12);
            gl.End();
        }
        gl.PopMatrix();
    }
    RendererCounts mid = rendererCounts();
    EXPECT_EQ(mid.replays, before.replays) << "nothing goes to the context before the frame ends";
    EXPECT_EQ(mid.draws, before.draws);
    gl.Flush();
    const RendererCounts after = rendererCounts();
    EXPECT_EQ(after.replays - before.replays, 1u);
    EXPECT_EQ(after.uploads - before.uploads, 1u);
    EXPECT_EQ(after.draws - before.draws, 4u);
    std::vector<unsigned char> rgba((size_t)SIZE * SIZE * 4);
    readTestPixels(0, 0, SIZE, SIZE, rgba.data());
    for (int i = 0; i < 4; i++) {
        const unsigned char* p = &rgba[((size_t)(42) * SIZE + 16 * i + 2) * 4];
        EXPECT_EQ(p[0], 255) << "triangle " << i;
        EXPECT_NEAR(p[1], 64 * i, 1) << "triangle " << i;
    }
    // Nothing left to draw: reading back and flushing again send nothing.
    gl.Flush();
    EXPECT_EQ(rendererCounts().replays, after.replays);
    EXPECT_EQ(rendererCounts().uploads, after.uploads);
    closeTestGLContext();
}
