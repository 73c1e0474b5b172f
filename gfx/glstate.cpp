#include "gfx/glstate.h"
#include "gfx/view.h"

#include "base/window_state.h"
#include "gfx/lights.h"
#include "platform/platform.h"

namespace {

// The features the switches cover.
enum Switch { TEXTURING, BLENDING, LIGHTING, FOG, DEPTH_TEST, ALPHA_TEST, CULLING, SWITCH_COUNT };
const GLenum switchCap[SWITCH_COUNT] = {GL_TEXTURE_2D, GL_BLEND,      GL_LIGHTING, GL_FOG,
                                        GL_DEPTH_TEST, GL_ALPHA_TEST, GL_CULL_FACE};

// What GL holds, as last sent (or read back by resyncGLState).
struct {
    bool on[SWITCH_COUNT];
    GLuint texture;
    GLenum blendSource, blendDestination;
    bool depthWrite;
    GLenum alphaFunc;
    float alphaReference;
    float lineWidth;
} state;

// Capture tool's hook after each buffer swap.
SwapHook swapHook;

void setSwitch(Switch s, bool on) {
    if (state.on[s] == on) return;
    state.on[s] = on;
    if (on) gl.Enable(switchCap[s]);
    else gl.Disable(switchCap[s]);
}

void sendBlendFunc(GLenum source, GLenum destination) {
    state.blendSource = source;
    state.blendDestination = destination;
    gl.BlendFunc(source, destination);
}

void sendAlphaFunc(GLenum func, float reference) {
    state.alphaFunc = func;
    state.alphaReference = reference;
    gl.AlphaFunc(func, reference);
}

}  // namespace

void initGL() {
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    resetCamera();
    setFog(25.0f, 10.0f, 60.0f);
    setClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    setAmbient(0.2f, 0.2f, 0.2f, 1.0f);
    gl.ClearDepth(1.0);
    gl.LightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);
    gl.Hint(GL_FOG_HINT, GL_NICEST);
    gl.ShadeModel(GL_SMOOTH);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    gl.Enable(GL_POINT_SMOOTH);
    gl.Hint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    gl.DepthFunc(GL_LEQUAL);
    sendBlendFunc(GL_SRC_ALPHA, GL_ONE);
    sendAlphaFunc(GL_GREATER, 0.0f);
    gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    for (int i = 0; i < 8; i++) {
        lights[i].id = GL_LIGHT0 + i;
        resetLight(lights[i]);
    }
    // The rest of the cached state, sent whatever the cache held before (a
    // new context, or GL changed behind it): GL's own start values.
    for (int s = 0; s < SWITCH_COUNT; s++) {
        state.on[s] = false;
        gl.Disable(switchCap[s]);
    }
    state.texture = 0;
    gl.BindTexture(GL_TEXTURE_2D, 0);
    state.depthWrite = true;
    gl.DepthMask(GL_TRUE);
    state.lineWidth = 1.0f;
    gl.LineWidth(1.0f);
}

void enableTexturing() { setSwitch(TEXTURING, true); }
void disableTexturing() { setSwitch(TEXTURING, false); }
bool isTexturingEnabled() { return state.on[TEXTURING]; }
void enableBlending() { setSwitch(BLENDING, true); }
void disableBlending() { setSwitch(BLENDING, false); }
void enableLighting() { setSwitch(LIGHTING, true); }
void disableLighting() { setSwitch(LIGHTING, false); }
bool isLightingEnabled() { return state.on[LIGHTING]; }
void enableFog() { setSwitch(FOG, true); }
void disableFog() { setSwitch(FOG, false); }
void enableDepthTest() { setSwitch(DEPTH_TEST, true); }
void disableDepthTest() { setSwitch(DEPTH_TEST, false); }
bool isDepthTestEnabled() { return state.on[DEPTH_TEST]; }
void enableAlphaTest() { setSwitch(ALPHA_TEST, true); }
void disableAlphaTest() { setSwitch(ALPHA_TEST, false); }
bool isAlphaTestEnabled() { return state.on[ALPHA_TEST]; }
void enableCulling() { setSwitch(CULLING, true); }
bool isCullingEnabled() { return state.on[CULLING]; }

void setDepthWrite(bool flag) {
    if (state.depthWrite == flag) return;
    state.depthWrite = flag;
    gl.DepthMask(flag ? GL_TRUE : GL_FALSE);
}

void setBlendFunc(GLenum source, GLenum destination) {
    if (state.blendSource != source || state.blendDestination != destination) sendBlendFunc(source, destination);
}

void setAlphaFunc(GLenum func, float reference) {
    if (state.alphaFunc != func || state.alphaReference != reference) sendAlphaFunc(func, reference);
}

GLenum alphaFunc() { return state.alphaFunc; }
float alphaReference() { return state.alphaReference; }

void bindTexture(GLuint texture) {
    if (state.texture == texture) return;
    state.texture = texture;
    gl.BindTexture(GL_TEXTURE_2D, texture);
}

void textureDeleted(GLuint texture) {
    if (state.texture == texture) state.texture = 0;
}

void setLineWidth(float pixels) {
    const float width = pixels * windowState.pixelScale;
    if (width == state.lineWidth) return;
    // GL refuses a width of 0 or less and keeps the one it had: so does the
    // cache, and a refused width reaches GL each time (its error with it).
    if (width > 0.0f) state.lineWidth = width;
    gl.LineWidth(width);
}

void resyncGLState() {
    for (int s = 0; s < SWITCH_COUNT; s++) state.on[s] = gl.IsEnabled(switchCap[s]) == GL_TRUE;
    // A query the context does not answer leaves the value as it is.
    GLint v[4] = {(GLint)state.texture, (GLint)state.blendSource, (GLint)state.blendDestination,
                  (GLint)state.alphaFunc};
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &v[0]);
    gl.GetIntegerv(GL_BLEND_SRC, &v[1]);
    gl.GetIntegerv(GL_BLEND_DST, &v[2]);
    gl.GetIntegerv(GL_ALPHA_TEST_FUNC, &v[3]);
    state.texture = (GLuint)v[0];
    state.blendSource = (GLenum)v[1];
    state.blendDestination = (GLenum)v[2];
    state.alphaFunc = (GLenum)v[3];
    GLint mask = state.depthWrite ? 1 : 0;
    gl.GetIntegerv(GL_DEPTH_WRITEMASK, &mask);
    state.depthWrite = mask != 0;
    gl.GetFloatv(GL_ALPHA_TEST_REF, &state.alphaReference);
    gl.GetFloatv(GL_LINE_WIDTH, &state.lineWidth);
}

void clearScreen() { gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void swapScreen() {
    gl.Flush();  // what was drawn reaches the picture before it is shown (the ES renderer replays its frame)
    if (swapHook) swapHook();
    platSwapBuffers();
}

void setSwapHook(SwapHook hook) { swapHook = hook; }
