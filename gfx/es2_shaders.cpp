/*
 * Writes the GLSL ES 1.00 text of a vertex and a fragment shader from a ShaderKey, adding a piece
 * of code only where the key asks for it. The vertex shader transforms, lights and makes texture
 * coordinates and a fog depth; the fragment shader textures, fogs and applies the alpha test. The
 * two are linked together, so the varyings must be declared under the same conditions and with the
 * same types in both. The reads... functions decide which attributes are declared, and the
 * renderer relies on the same answers when it supplies vertices. Nothing here calls GL or keeps
 * state.
 */
#include "gfx/es2_shaders.h"

#include <GL/gl.h>

#include <string>

namespace {

void define(std::string& s, const char* name, bool on) {
    if (on) s += std::string("#define ") + name + " 1\n";
}

// One light's share, as GL 1.1 computes it per vertex: ambient, diffuse with
// n.L, specular with (n.h)^shininess only on the lit side, attenuation by
// distance for positional lights, the spot cone.
std::string lightCode(int i, bool positional, bool attenuated, bool spot) {
    const std::string n = std::to_string(i);
    // Each light gets its own braces, so the names att, L and c can repeat for the next one.
    std::string s = "    {\n        float att = 1.0;\n";
    if (positional) {
        // d2 * invD is the distance without a second square root: for d2 = 4, invD is 0.5 and the
        // distance 2. With factors 1, 0.5, 0.25 the attenuation is then 1 / (1 + 1 + 1), a third.
        // The position's w is not divided out here.
        s += "        vec3 L = uLightPosition[" + n + "].xyz - eye.xyz;\n"
             "        float d2 = dot(L, L);\n"
             "        float invD = inversesqrt(d2);\n"
             "        L *= invD;\n";
        if (attenuated)
            s += "        att = 1.0 / (uLightAttenuation[" + n + "].x + uLightAttenuation[" + n +
                 "].y * (d2 * invD) + uLightAttenuation[" + n + "].z * d2);\n";
    } else {
        // Nothing normalises a directional light in the shader, so its uniform must already hold a
        // unit vector towards the light.
        s += "        vec3 L = uLightPosition[" + n + "].xyz;\n";
    }
    // sd is the cosine of the angle off the spot's axis, and uSpotCone holds the cutoff's cosine
    // and the exponent. With a cutoff of 60 degrees, x is 0.5 and a vertex at sd = 0.4 gets
    // nothing, not even this light's ambient, because att scales the whole share.
    if (spot)
        s += "        float sd = dot(-L, uSpotDirection[" + n + "]);\n"
             "        att *= sd < uSpotCone[" + n + "].x ? 0.0 : pow(max(sd, 0.0), uSpotCone[" + n + "].y);\n";
    // A shininess of 0 is handled apart because pow(0.0, 0.0) is undefined in GLSL, while GL wants
    // 1 there.
    s += "        vec3 c = uLightAmbient[" + n + "];\n"
         "        float nl = dot(normal, L);\n"
         "        if (nl > 0.0) {\n"
         "            c += nl * uLightDiffuse[" + n + "];\n"
         "            float nh = max(dot(normal, normalize(L + toEye)), 0.0);\n"
         "            c += (uShininess > 0.0 ? pow(nh, uShininess) : 1.0) * uLightSpecular[" + n + "];\n"
         "        }\n"
         "        lit += att * c;\n"
         "    }\n";
    return s;
}

bool sphereMapped(const ShaderKey& key) {
    // The sphere map flag counts only with texturing on; without it no normals or eye position are
    // asked for on its account.
    return (key.flags & SHADER_TEXTURE) && (key.flags & SHADER_SPHERE_MAP);
}

}  // namespace

// With lighting on but no light lit, the colour is the scene colour alone and normals are not
// needed.
bool readsNormals(const ShaderKey& key) { return ((key.flags & SHADER_LIGHTING) && key.lights) || sphereMapped(key); }
bool readsColors(const ShaderKey& key) { return !(key.flags & SHADER_LIGHTING); }
bool readsTexCoords(const ShaderKey& key) { return (key.flags & SHADER_TEXTURE) && !sphereMapped(key); }

std::string vertexShaderSource(const ShaderKey& key) {
    const uint32_t f = key.flags;
    const bool lighting = f & SHADER_LIGHTING;
    const bool texture = f & SHADER_TEXTURE;
    const bool sphere = sphereMapped(key);
    // The eye-space position costs a second matrix product per vertex. Directional lights with a
    // distant viewer do without it.
    const bool needEye = (lighting && (key.positional || (f & SHADER_LOCAL_VIEWER))) || (f & SHADER_FOG) || sphere;
    const bool needNormal = readsNormals(key);

    // GLSL accepts #version only ahead of everything else, so the defines follow it.
    std::string s = "#version 100\n";
    define(s, "WIDE_LINE", f & SHADER_WIDE_LINE);
    s += "attribute vec3 aPosition;\n";
    if (needNormal) s += "attribute vec3 aNormal;\n";
    if (readsColors(key)) s += "attribute vec4 aColor;\n";
    if (readsTexCoords(key)) s += "attribute vec2 aTexCoord;\n";
    s += "uniform mat4 uMVP;\n"
         "varying vec4 vColor;\n";
    if (needEye) s += "uniform mat4 uModelView;\n";
    if (needNormal) s += "uniform mat3 uNormalMatrix;\n";
    // The coordinates reach the fragments as s, t (and q only when the
    // texture matrix can make it other than 1: an affine one, such as a
    // scroll, leaves it 1 and the divide by it is work for nothing).
    const bool projective = (f & SHADER_TEX_MATRIX) && (f & SHADER_TEX_PROJECTIVE);
    if (texture) s += projective ? "varying vec3 vTexCoord;\n" : "varying vec2 vTexCoord;\n";
    if (texture && (f & SHADER_TEX_MATRIX)) s += "uniform mat4 uTextureMatrix;\n";
    if (f & SHADER_FOG) s += "varying float vFogDepth;\n";
    if (lighting) {
        s += "uniform vec3 uSceneColor;\n"
             "uniform float uMaterialAlpha;\n";
        // The arrays always have 8 entries, so light i keeps index i whichever others are on, and
        // the uniforms can be sent the same way for every key.
        if (key.lights)
            s += "uniform float uShininess;\n"
                 "uniform vec4 uLightPosition[8];\n"
                 "uniform vec3 uLightAmbient[8];\n"
                 "uniform vec3 uLightDiffuse[8];\n"
                 "uniform vec3 uLightSpecular[8];\n";
        if (key.attenuated) s += "uniform vec3 uLightAttenuation[8];\n";
        if (key.spot) s += "uniform vec3 uSpotDirection[8];\nuniform vec2 uSpotCone[8];\n";
    }
    s += "#ifdef WIDE_LINE\n"
         "attribute vec3 aOtherEnd;\n"
         "attribute float aSide;\n"
         "uniform vec4 uViewport;\n"
         "uniform vec2 uTargetSize;\n"
         "uniform float uLineHalfWidth;\n"
         "#endif\n";

    // Example for a wide line: from (10, 10) to (50, 20) in window pixels it is x-major, so it
    // widens in y; with a half width of 2 the first end goes to y = 11.9375 and 7.9375, the 0.0625
    // being the step down. The absolute values make both ends choose the same axis although each
    // sees the other in the opposite direction.
    s += "void main() {\n"
         "    vec4 position = vec4(aPosition, 1.0);\n"
         "    gl_Position = uMVP * position;\n"
         "#ifdef WIDE_LINE\n"
         "    // As GL widens a line: in window coordinates, across its minor axis,\n"
         "    // where the widened part may reach past the viewport (the draw's own\n"
         "    // viewport is the size of uTargetSize, a scissor keeps it near the\n"
         "    // real one).\n"
         "    vec4 other = uMVP * vec4(aOtherEnd, 1.0);\n"
         "    vec2 p = (gl_Position.xy / gl_Position.w * 0.5 + 0.5) * uViewport.zw + uViewport.xy;\n"
         "    vec2 q = (other.xy / other.w * 0.5 + 0.5) * uViewport.zw + uViewport.xy;\n"
         "    vec2 along = q - p;\n"
         "    vec2 across = abs(along.x) >= abs(along.y) ? vec2(0.0, 1.0) : vec2(1.0, 0.0);\n"
         "    p += across * (aSide * uLineHalfWidth);\n"
         "    // An edge of an x-major line that falls on pixel centres (a line on\n"
         "    // a pixel boundary, an odd width) is a tie that rasterisers break\n"
         "    // either way; the wide lines of GL take the rows below it. A sixteenth\n"
         "    // of a pixel down, a step every rasteriser keeps, makes that the answer.\n"
         "    p.y -= across.y * 0.0625;\n"
         "    // Back to clip space with the end's own w (above 0: the segment was\n"
         "    // clipped to the near plane), so that its attributes are interpolated\n"
         "    // with perspective along it, as along GL's lines.\n"
         "    float w = gl_Position.w;\n"
         "    gl_Position = vec4((p / uTargetSize * 2.0 - 1.0) * w, gl_Position.z, w);\n"
         "#endif\n";
    if (needEye) s += "    vec4 eye = uModelView * position;\n";
    if (needNormal) {
        s += "    vec3 normal = uNormalMatrix * aNormal;\n";
        // Without the flag, a scale in the modelview matrix changes the normal's length and so the
        // brightness, as in GL with GL_NORMALIZE off.
        if (f & SHADER_NORMALIZE) s += "    normal = normalize(normal);\n";
    }
    if (lighting) {
        s += "    vec3 lit = uSceneColor;\n";
        if (key.lights) {
            if (f & SHADER_LOCAL_VIEWER)
                s += "    vec3 toEye = -normalize(eye.xyz);\n";
            else
                s += "    vec3 toEye = vec3(0.0, 0.0, 1.0);\n";
            // Unrolled here, with no loop in the shader: lights = 5 (bits 0 and 2) writes two
            // blocks, for lights 0 and 2.
            for (int i = 0; i < 8; i++)
                if (key.lights & (1u << i))
                    s += lightCode(i, key.positional & (1u << i), key.attenuated & (1u << i), key.spot & (1u << i));
        }
        // Clamped per vertex, before interpolation, as GL does. Alpha comes from the material
        // alone; lights add only to the colour.
        s += "    vColor = clamp(vec4(lit, uMaterialAlpha), 0.0, 1.0);\n";
    } else {
        s += "    vColor = clamp(aColor, 0.0, 1.0);\n";
    }
    if (texture) {
        // GL's sphere map formula. A surface facing the viewer has u = (0, 0, -1) and normal (0,
        // 0, 1), so r = (0, 0, 1), m = 4 and st = (0.5, 0.5), the middle of the picture.
        if (sphere)
            s += "    vec3 u = normalize(eye.xyz);\n"
                 "    vec3 r = u - 2.0 * normal * dot(normal, u);\n"
                 "    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));\n"
                 "    vec2 st = r.xy / m + 0.5;\n";
        else
            s += "    vec2 st = aTexCoord;\n";
        // Passes on x, y and w, leaving the divide to texture2DProj in each fragment; coordinates
        // divided per vertex would interpolate wrongly across a triangle.
        if (projective)
            s += "    vec4 t = uTextureMatrix * vec4(st, 0.0, 1.0);\n"
                 "    vTexCoord = t.xyw;\n";
        else if (f & SHADER_TEX_MATRIX)
            s += "    vTexCoord = (uTextureMatrix * vec4(st, 0.0, 1.0)).xy;\n";
        else
            s += "    vTexCoord = st;\n";
    }
    // Fog goes by depth along the view axis, not by distance from the eye. The factor itself is
    // worked out per fragment.
    if (f & SHADER_FOG) s += "    vFogDepth = abs(eye.z);\n";
    s += "}\n";
    return s;
}

std::string fragmentShaderSource(const ShaderKey& key) {
    const uint32_t f = key.flags;
    // GLSL ES gives floats no default precision in fragment shaders, so one has to be declared.
    std::string s = "#version 100\n"
                    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
                    "precision highp float;\n"
                    "#else\n"
                    "precision mediump float;\n"
                    "#endif\n"
                    "varying vec4 vColor;\n";
    // Must stay the same test as in vertexShaderSource(): if vTexCoord were vec2 in one shader and
    // vec3 in the other, the program would not link.
    const bool projective = (f & SHADER_TEX_MATRIX) && (f & SHADER_TEX_PROJECTIVE);
    if (f & SHADER_TEXTURE)
        s += std::string(projective ? "varying vec3" : "varying vec2") + " vTexCoord;\nuniform sampler2D uTexture;\n";
    if (f & SHADER_FOG) s += "varying float vFogDepth;\nuniform vec3 uFogColor;\nuniform vec2 uFog;\n";
    if (key.alphaFunc) s += "uniform float uAlphaRef;\n";
    s += "void main() {\n"
         "    vec4 c = vColor;\n";
    if (f & SHADER_TEXTURE) {
        if (projective)
            s += "    c *= texture2DProj(uTexture, vTexCoord);\n";
        else
            s += "    c *= texture2D(uTexture, vTexCoord);\n";
    }
    if (f & SHADER_FOG) {
        // In the linear case uFog.x is the depth where fog is full and uFog.y the scale. For fog
        // from 5 to 10 they are 10 and 0.2, so depth 8 gives 0.4: 40% fragment colour and 60% fog.
        if (f & SHADER_FOG_EXP)
            s += "    float fog = clamp(exp(-uFog.x * vFogDepth), 0.0, 1.0);\n";
        else if (f & SHADER_FOG_EXP2)
            s += "    float fog = clamp(exp(-(uFog.x * vFogDepth) * (uFog.x * vFogDepth)), 0.0, 1.0);\n";
        else
            s += "    float fog = clamp((uFog.x - vFogDepth) * uFog.y, 0.0, 1.0);\n";
        // Only the colour is fogged, so the alpha test below sees the alpha of vertex colour times
        // texture.
        s += "    c.rgb = mix(uFogColor, c.rgb, fog);\n";
    }
    // The alpha test compares in the frame buffer's 8 bits, as the desktop
    // GL does: the alpha is rounded to the nearest of 255 steps, halves to
    // the even one, and compared with the reference in steps. The orderings
    // come down to one comparison of the unrounded alpha with a threshold
    // worked out beside the reference (alphaThreshold in es2_renderer.cpp).
    switch (key.alphaFunc) {
        case GL_NEVER: s += "    discard;\n"; break;
        // Each pair shares one comparison and differs only in the threshold sent as uAlphaRef.
        case GL_GREATER:
        case GL_GEQUAL: s += "    if (!(c.a * 255.0 > uAlphaRef)) discard;\n"; break;
        case GL_LESS:
        case GL_LEQUAL: s += "    if (c.a * 255.0 > uAlphaRef) discard;\n"; break;
        case GL_EQUAL:
        case GL_NOTEQUAL:
            // Rounds halves to even: 2.5 gives floor(3.0) = 3, which is odd and exactly half
            // above, so it becomes 2; 3.5 gives 4 and stays. uAlphaRef must be a whole step here,
            // not a threshold.
            s += "    float x = c.a * 255.0;\n"
                 "    float a = floor(x + 0.5);\n"
                 "    if (a - x == 0.5 && mod(a, 2.0) == 1.0) a -= 1.0;\n";
            s += key.alphaFunc == GL_EQUAL ? "    if (a != uAlphaRef) discard;\n" : "    if (a == uAlphaRef) discard;\n";
            break;
        default: break;  // off, or GL_ALWAYS
    }
    s += "    gl_FragColor = c;\n"
         "}\n";
    return s;
}
