/*
 * Keeps the fog, background, ambient and light settings in globals and sends them to GL. Each
 * atmosphere setter stores its values and then calls the matching apply function; code that
 * changes a field directly has to call that function itself. Sending a light's values does not
 * switch it on.
 */
#include "gfx/lights.h"

Atmosphere atmosphere = {0.0f, 0.0f, 0.0f, Color4(0.0f), Color4(0.0f)};
Light lights[8];

void setFog(float density, float start, float end) {
    atmosphere.fogDensity = density;
    atmosphere.fogStart = start;
    atmosphere.fogEnd = end;
    applyFog();
}

void applyFog() {
    gl.Fogf(GL_FOG_DENSITY, atmosphere.fogDensity);
    gl.Fogf(GL_FOG_START, atmosphere.fogStart);
    gl.Fogf(GL_FOG_END, atmosphere.fogEnd);
}

void setClearColor(float r, float g, float b, float a) {
    atmosphere.clearColor = Color4(r, g, b, a);
    applyClearColor();
}

void applyClearColor() {
    gl.ClearColor(atmosphere.clearColor.r, atmosphere.clearColor.g, atmosphere.clearColor.b, atmosphere.clearColor.a);
    // Fog shares the clear colour, so fully fogged geometry fades into the background. The pointer
    // is read as four consecutive floats, r to a.
    gl.Fogfv(GL_FOG_COLOR, &atmosphere.clearColor.r);
}

void setAmbient(float r, float g, float b, float a) {
    atmosphere.ambientColor = Color4(r, g, b, a);
    applyAmbient();
}

void applyAmbient() { gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, &atmosphere.ambientColor.r); }

void resetLight(Light& l) {
    l.position = Vec3(0.0f);
    l.positionW = 1.0f;
    // Cutoff 180 below means no cone, and attenuation 1, 0, 0 means no falloff with distance.
    l.spotDirection = Vec3(0.0f, 0.0f, -1.0f);
    l.spotExponent = 0.0f;
    l.spotCutoff = 180.0f;
    l.constantAttenuation = 1.0f;
    l.linearAttenuation = 0.0f;
    l.quadraticAttenuation = 0.0f;
    l.intensity = 1.0f;
    l.ambient = Color4(0.2f, 0.2f, 0.2f, 1.0f);
    l.diffuse = Color4(1.0f, 1.0f, 1.0f, 1.0f);
    l.specular = Color4(0.2f, 0.2f, 0.2f, 1.0f);
    l.ambientScale = 1.0f;
    l.diffuseScale = 1.0f;
    l.specularScale = 1.0f;
    applyLight(l);
}

// GL stores the position transformed by the current modelview, so a light fixed in the world must
// be sent again after look has loaded a new view.
void applyLightPosition(const Light& l) {
    const float position[4] = {l.position.x, l.position.y, l.position.z, l.positionW};
    gl.Lightfv(l.id, GL_POSITION, position);
}

void applyLight(const Light& l) {
    // Scaled copies are sent and the stored colours stay unchanged: diffuse red 1.0 at intensity
    // 0.5 and diffuseScale 0.5 goes out as 0.25.
    Color4 ambient = l.ambient * (l.intensity * l.ambientScale);
    Color4 diffuse = l.diffuse * (l.intensity * l.diffuseScale);
    Color4 specular = l.specular * (l.intensity * l.specularScale);
    applyLightPosition(l);
    gl.Lightfv(l.id, GL_SPOT_DIRECTION, &l.spotDirection.x);
    gl.Lightf(l.id, GL_SPOT_EXPONENT, l.spotExponent);
    gl.Lightf(l.id, GL_SPOT_CUTOFF, l.spotCutoff);
    gl.Lightf(l.id, GL_CONSTANT_ATTENUATION, l.constantAttenuation);
    gl.Lightf(l.id, GL_LINEAR_ATTENUATION, l.linearAttenuation);
    gl.Lightf(l.id, GL_QUADRATIC_ATTENUATION, l.quadraticAttenuation);
    gl.Lightfv(l.id, GL_AMBIENT, &ambient.r);
    gl.Lightfv(l.id, GL_DIFFUSE, &diffuse.r);
    gl.Lightfv(l.id, GL_SPECULAR, &specular.r);
}

void enableLight(const Light& l) { gl.Enable(l.id); }
void disableLight(const Light& l) { gl.Disable(l.id); }
