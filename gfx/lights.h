// Fog, the clear colour (also the fog colour), the global ambient light and
// the eight GL lights. Scenes keep the values here and push them to GL only
// through these operations.
#pragma once

#include "gfx/gl.h"

#include "math/vec.h"

struct Light {
    GLenum id;                   // GL_LIGHT0 + index; set by initGL, never changed
    Vec3 position;
    float positionW;             // 1: positional light
    Vec3 spotDirection;
    float spotExponent;
    float spotCutoff;            // degrees; 180: no spot
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
    float intensity;             // multiplies all three colours, alpha included
    Color4 ambient;
    Color4 diffuse;
    Color4 specular;
    float ambientScale;
    float diffuseScale;
    float specularScale;
};

// The fog and the colours around the lit scene, as the scenes last set them
// (pushed to GL by applyFog, applyClearColor, applyAmbient).
struct Atmosphere {
    float fogDensity;    // sent, but fog is linear: no visible effect
    float fogStart;
    float fogEnd;
    Color4 clearColor;   // also the fog colour
    Color4 ambientColor; // the light model's global ambient
};

extern Atmosphere atmosphere;
extern Light lights[8];

void setFog(float density, float start, float end);
void applyFog();
void setClearColor(float r, float g, float b, float a);
void applyClearColor();
void setAmbient(float r, float g, float b, float a);
void applyAmbient();
void resetLight(Light& light);
void applyLight(const Light& light);
// Sends only the position (with positionW) of a light.
void applyLightPosition(const Light& light);
void enableLight(const Light& light);
void disableLight(const Light& light);
