// A small software renderer for checking the content without a GPU: the
// fixed-function pipeline the program uses, reduced to what the assets need
// (per-vertex lighting with point lights, modulated textures, linear fog,
// alpha test, back-face culling, near-plane clipping, z-buffer, optional
// alpha blending). Used by the preview tool and by the content checks.
#pragma once

#include <string>
#include <vector>

#include "art_base.h"

struct RasterLight {
    Vec3 position;
    Color4 ambient{0, 0, 0, 1}, diffuse{1, 1, 1, 1}, specular{0, 0, 0, 1};
    float constant = 1, linear = 0;
};

struct RasterView {
    Vec3 eye{0, 0, 0}, target{0, 0, 1};
    float fov = 45, nearPlane = 0.5f, farPlane = 200;
    bool fog = false;
    float fogStart = 25, fogEnd = 250;
    RGBA clear{0, 0, 0, 1};
    Color4 globalAmbient{0.2f, 0.2f, 0.2f, 1};
    std::vector<RasterLight> lights;
};

struct Transform {
    Vec3 position{0, 0, 0};
    Vec3 rotation{0, 0, 0};  // degrees, applied X, Z, Y like the program
    Vec3 scale{1, 1, 1};
};

class Rasterizer {
public:
    Rasterizer(int width, int height, const RasterView& view);
    // Draws objects [first, first + count) (count 0: to the end). Textures are
    // looked up by name in `images`. objectRotations (degrees) per object, if
    // given. lit = false draws the material's diffuse colour unlit.
    void drawModel(const ModelDef& model, const std::vector<const Image*>& materialImages,
                   const Transform& t, unsigned first = 0, unsigned count = 0, bool lit = true,
                   bool blend = false, const std::vector<Vec3>* objectRotations = nullptr);
    // Writes a PNG through a PPM and /usr/bin/convert. False on failure.
    bool savePng(const std::string& path) const;

    int width, height;
    RasterView view;
    std::vector<RGBA> color;
    std::vector<float> depth;
    unsigned trianglesSubmitted = 0;  // faces of objects that pass view culling
    unsigned objectsDrawn = 0;
    // Pixels rasterised inside the view and the far plane, before the depth
    // test: the fill the program pays for when the alpha test keeps its
    // rasteriser from rejecting hidden pixels early.
    unsigned long fragments = 0;

private:
    float viewM[16];
    float top, right;
    struct V { float x, y, z, w; float ez; RGBA c; float s, t; };
    void drawTriangle(V a, V b, V c, const Image* tex, bool blend);
    void rasterize(const V& a, const V& b, const V& c, const Image* tex, bool blend);
};
