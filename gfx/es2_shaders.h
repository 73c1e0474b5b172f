// The ES renderer's shaders: one vertex and one fragment shader made for each
// combination of fixed-function state in use (which lights are on and of
// what kind, fog, texturing, sphere mapping, the alpha test's comparison,
// wide lines), so that no shader carries a branch for state it does not have.
#pragma once

#include <cstdint>
#include <string>

enum ShaderFlag : uint32_t {
    SHADER_LIGHTING     = 1u << 0,
    SHADER_LOCAL_VIEWER = 1u << 1,
    SHADER_FOG          = 1u << 2,
    SHADER_TEXTURE      = 1u << 3,
    SHADER_SPHERE_MAP   = 1u << 4,  // texture coordinates from the eye-space reflection
    SHADER_TEX_MATRIX   = 1u << 5,  // the texture matrix is not the identity
    SHADER_WIDE_LINE    = 1u << 6,  // vertices pushed sideways into a line of some width
    SHADER_NORMALIZE    = 1u << 7,
    SHADER_VERTEX_COLOR = 1u << 8,  // unlit: the colour comes per vertex
    SHADER_FOG_EXP      = 1u << 9,  // with SHADER_FOG: exponential fog rather than linear
    SHADER_FOG_EXP2     = 1u << 10, // with SHADER_FOG: squared exponential fog
    SHADER_TEX_PROJECTIVE = 1u << 11, // with SHADER_TEX_MATRIX: its last row is not 0 0 0 1
};

struct ShaderKey {
    uint32_t flags = 0;
    uint8_t lights = 0;      // bit i: light i is on (lighting only)
    uint8_t positional = 0;  // bit i: light i has a position (w != 0)
    uint8_t attenuated = 0;  // bit i: light i's attenuation is not 1, 0, 0
    uint8_t spot = 0;        // bit i: light i's cutoff is not 180
    uint16_t alphaFunc = 0;  // GL_NEVER..GL_ALWAYS with the alpha test on; 0 off

    uint64_t packed() const {
        return (uint64_t)flags | (uint64_t)lights << 16 | (uint64_t)positional << 24 | (uint64_t)attenuated << 32 |
               (uint64_t)spot << 40 | (uint64_t)alphaFunc << 48;
    }
};

// Attribute locations, bound before linking.
enum {
    ATTRIB_POSITION = 0,
    ATTRIB_NORMAL = 1,
    ATTRIB_COLOR = 2,
    ATTRIB_TEXCOORD = 3,
    ATTRIB_OTHER_END = 4,  // wide lines: the segment's other end
    ATTRIB_SIDE = 5,       // wide lines: -1 or 1
};

// The vertex attributes the shaders of a key read (besides the position):
// the shaders declare them, the renderer stores and points only those.
bool readsNormals(const ShaderKey& key);    // lit by a light, or sphere-mapped
bool readsColors(const ShaderKey& key);     // unlit
bool readsTexCoords(const ShaderKey& key);  // textured, not sphere-mapped

std::string vertexShaderSource(const ShaderKey& key);
std::string fragmentShaderSource(const ShaderKey& key);
