// GL start-up state, projection numbers, letterbox, the overlay mode, fog,
// clear colour and lights, read back from GL; the state cache, seen through a
// table that counts what reaches GL.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "base/clock.h"
#include "app/window.h"
#include "archive/archive.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "gfx/lights.h"
#include "gfx/texture.h"
#include "math/camera.h"
#include "model/model.h"
#include "support/gl_context.h"
#include "support/gl_counter.h"
#include "support/model_fixtures.h"

#include <functional>

namespace {

// Checks the wrappers around GL state by calling them and then reading GL itself. The fixture
// opens an 800 x 600 context and runs initGL before each test, so the state cache and GL agree at
// the start. Some tests change GL directly through the gl table, behind the cache, to see whether
// initGL or resyncGLState brings the two together again; others put a GlCounter in place and count
// which calls get through. The camera, windowState and lights are globals shared by the tests, so
// several tests put back what they changed.
class GLState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openTestGLContext(800, 600));
        initGL();
    }
};

TEST_F(GLState, InitGLLeavesFeaturesOffAndSetsStartValues) {
    const GLenum off[] = {GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE};
    // Asks GL and not the cached questions, so a cache that merely believes a switch is off does
    // not pass.
    for (GLenum cap : off) EXPECT_FALSE(gl.IsEnabled(cap)) << cap;
    EXPECT_TRUE(gl.IsEnabled(GL_POINT_SMOOTH));
    GLint v;
    gl.GetIntegerv(GL_DEPTH_FUNC, &v);
    EXPECT_EQ(v, GL_LEQUAL);
    gl.GetIntegerv(GL_BLEND_SRC, &v);
    EXPECT_EQ(v, GL_SRC_ALPHA);
    gl.GetIntegerv(GL_BLEND_DST, &v);
    EXPECT_EQ(v, GL_ONE);
    gl.GetIntegerv(GL_FOG_MODE, &v);
    EXPECT_EQ(v, GL_LINEAR);
    gl.GetIntegerv(GL_MATRIX_MODE, &v);
    EXPECT_EQ(v, GL_MODELVIEW);
    float f[4];
    gl.GetFloatv(GL_FOG_START, f);
    EXPECT_EQ(f[0], 10.0f);
    gl.GetFloatv(GL_FOG_END, f);
    EXPECT_EQ(f[0], 60.0f);
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, f);
    EXPECT_FLOAT_EQ(f[3], 0.5f);
    gl.GetFloatv(GL_LIGHT_MODEL_AMBIENT, f);
    EXPECT_FLOAT_EQ(f[0], 0.2f);
    // GL numbers its lights consecutively from GL_LIGHT0, so the index in the array gives the id.
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(lights[i].id, (GLenum)(GL_LIGHT0 + i));
        EXPECT_FALSE(gl.IsEnabled(GL_LIGHT0 + i));
    }
}

// A plain TEST, because the fixture would run initGL before the window's first size message could
// be looked at.
TEST(GLStartUp, OpeningTheWindowRaisesNoGLError) {
    // The first size message arrives while the camera is still all zeros
    // (before initGL); it must not send GL a frustum it refuses.
    closeTestGLContext();
    // The camera is global and may hold numbers from an earlier test, so it is put back to its
    // starting zeros before the window opens.
    camera = Camera();
    ASSERT_TRUE(openTestGLContext(320, 240));
    EXPECT_EQ(gl.GetError(), (GLenum)GL_NO_ERROR);
    GLfloat p[16];
    gl.GetFloatv(GL_PROJECTION_MATRIX, p);
    // Elements 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix: the projection is still the
    // identity, as no frustum has been sent.
    for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    initGL();
    // The earlier GetError call cleared the error flag, so an error seen here comes from what ran
    // after it.
    EXPECT_EQ(gl.GetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GLState, InitGLSetsEveryStartValueWhateverCameBefore) {
    // Spoil every value first, so a value that GL happens to start with
    // cannot stand in for initGL's own.
    gl.ShadeModel(GL_FLAT);
    gl.ClearDepth(0.25);
    gl.Fogf(GL_FOG_DENSITY, 3.0f);
    gl.LightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 0.0f);
    gl.Hint(GL_FOG_HINT, GL_FASTEST);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    gl.Hint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
    gl.AlphaFunc(GL_LESS, 0.5f);
    // The two coordinates get different modes, neither of them the sphere map expected later, so
    // initGL has to set each one.
    gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    gl.DepthFunc(GL_ALWAYS);
    gl.Disable(GL_POINT_SMOOTH);
    gl.Fogi(GL_FOG_MODE, GL_EXP);
    // The cached states too, behind the cache's back: initGL must send them
    // whatever the cache believes.
    const GLenum switches[] = {GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE};
    for (GLenum cap : switches) gl.Enable(cap);
    // Needs a real texture to be bound, so that initGL has to send the binding of 0.
    GLuint spare = 0;
    gl.GenTextures(1, &spare);
    gl.BindTexture(GL_TEXTURE_2D, spare);
    gl.BlendFunc(GL_ONE, GL_ZERO);
    gl.DepthMask(GL_FALSE);
    gl.LineWidth(3.0f);
    initGL();
    for (GLenum cap : switches) EXPECT_FALSE(gl.IsEnabled(cap)) << "switch 0x" << std::hex << cap;

    struct Int {
        const char* what;
        GLenum name;
        GLint expected;
    } ints[] = {
        {"shade model", GL_SHADE_MODEL, GL_SMOOTH},
        {"local viewer", GL_LIGHT_MODEL_LOCAL_VIEWER, 1},
        {"fog hint", GL_FOG_HINT, GL_NICEST},
        {"perspective hint", GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST},
        {"point smooth hint", GL_POINT_SMOOTH_HINT, GL_NICEST},
        {"alpha function", GL_ALPHA_TEST_FUNC, GL_GREATER},
        {"depth function", GL_DEPTH_FUNC, GL_LEQUAL},
        {"fog mode", GL_FOG_MODE, GL_LINEAR},
        {"point smooth", GL_POINT_SMOOTH, 1},
        {"blend source", GL_BLEND_SRC, GL_SRC_ALPHA},
        {"blend destination", GL_BLEND_DST, GL_ONE},
        {"depth write", GL_DEPTH_WRITEMASK, 1},
        {"texture binding", GL_TEXTURE_BINDING_2D, 0},
    };
    for (const Int& c : ints) {
        // No row expects -1, so a query that GL refuses, leaving v as it was, fails the
        // comparison.
        GLint v = -1;
        gl.GetIntegerv(c.name, &v);
        EXPECT_EQ(v, c.expected) << c.what;
    }
    // Read as floats because an integer query would spread the clear depth and the alpha reference
    // over the whole integer range and round the others.
    struct Float {
        const char* what;
        GLenum name;
        float expected;
    } floats[] = {
        {"fog density", GL_FOG_DENSITY, 25.0f},
        {"clear depth", GL_DEPTH_CLEAR_VALUE, 1.0f},
        {"alpha reference", GL_ALPHA_TEST_REF, 0.0f},
        {"line width", GL_LINE_WIDTH, 1.0f},
    };
    for (const Float& c : floats) {
        GLfloat v = -1;
        gl.GetFloatv(c.name, &v);
        EXPECT_EQ(v, c.expected) << c.what;
    }
    for (GLenum coord : {GL_S, GL_T}) {
        GLint mode = -1;
        glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &mode);
        EXPECT_EQ(mode, GL_SPHERE_MAP) << "texture generation of " << (coord == GL_S ? "s" : "t");
    }
    gl.DeleteTextures(1, &spare);
}

// Half of the 45 degree field of view is 22.5, so the top is 0.5 * tan(22.5) = 0.2071 and the
// right is that times 800 / 600 = 0.2761. The sine and cosine pairs describe the half angles:
// vertically their quotient is the top over the near distance.
TEST_F(GLState, ProjectionNumbersFor800x600) {
    EXPECT_EQ(camera.viewport[2], 800);
    EXPECT_EQ(camera.viewport[3], 600);
    EXPECT_EQ(camera.fov, 45.0f);
    EXPECT_EQ(camera.nearPlane, 0.5f);
    EXPECT_EQ(camera.farPlane, 200.0f);
    EXPECT_NEAR(camera.frustumTop, 0.2071f, 1e-4f);
    EXPECT_NEAR(camera.frustumRight, 0.2761f, 1e-4f);
    EXPECT_NEAR(camera.horizontalCos * camera.horizontalCos + camera.horizontalSin * camera.horizontalSin, 1.0f,
                1e-6f);
    EXPECT_NEAR(camera.verticalSin / camera.verticalCos, camera.frustumTop / camera.nearPlane, 1e-6f);
    float p[16];
    gl.GetFloatv(GL_PROJECTION_MATRIX, p);
    EXPECT_NEAR(p[0], camera.nearPlane / camera.frustumRight, 1e-4f);
    EXPECT_NEAR(p[5], camera.nearPlane / camera.frustumTop, 1e-4f);
}

// 800 / 0 has no usable aspect, so 1 is taken and the frustum's right equals its top. The height
// is still stored as 0.
TEST_F(GLState, SizeMessageWithZeroHeightGivesAspectOne) {
    PlatEvent size = {PLAT_EVENT_SIZE, 800, 0};
    windowProc(size);
    EXPECT_EQ(windowState.height, 0);
    EXPECT_EQ(camera.frustumRight, camera.frustumTop);
    // Window size and camera outlive the test, so the real size is sent again.
    PlatEvent back = {PLAT_EVENT_SIZE, 800, 600};
    windowProc(back);
    EXPECT_EQ(windowState.width, 800);
}

TEST_F(GLState, LetterboxKeepsWidthAndCentresABand) {
    // The argument is a percentage of the height for each bar: 12.5 of 600 is 75, which leaves 600
    // - 2 * 75 = 450 for the band.
    letterbox(12.5f);
    GLint vp[4];
    gl.GetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 75);
    EXPECT_EQ(vp[2], 800);
    EXPECT_EQ(vp[3], 450);
    // resetCamera takes over whatever viewport GL holds.
    resetCamera();
    EXPECT_EQ(camera.viewport[1], 75);
    letterbox(0.0f);
    gl.GetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[3], 600);
}

TEST_F(GLState, OrthoRestoresDepthTestAndMatrices) {
    // Both starting states are tried, because endOrtho must bring back the one it found; always
    // switching the depth test on would fail the first pass.
    for (bool depthOn : {false, true}) {
        if (depthOn) enableDepthTest();
        else disableDepthTest();
        beginOrtho(100.0f);
        EXPECT_FALSE(isDepthTestEnabled());
        float p[16];
        gl.GetFloatv(GL_PROJECTION_MATRIX, p);
        // The box is 100 units wide and high whatever the window's shape, with its origin at the
        // lower left, hence the scale 0.02 and the offset -1 on both axes.
        EXPECT_NEAR(p[0], 2.0f / 100.0f, 1e-6f);
        EXPECT_NEAR(p[5], 2.0f / 100.0f, 1e-6f);
        // Near 0.1 (as a float), far -100: depth maps as glOrtho says.
        double n = (double)0.1f, f = -100.0;
        EXPECT_NEAR(p[10], -2.0 / (f - n), 1e-6);
        EXPECT_NEAR(p[14], -(f + n) / (f - n), 1e-6);
        EXPECT_NEAR(p[12], -1.0f, 1e-6f);
        EXPECT_NEAR(p[13], -1.0f, 1e-6f);
        endOrtho();
        EXPECT_EQ(isDepthTestEnabled(), depthOn);
        GLint mode;
        gl.GetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        gl.GetFloatv(GL_PROJECTION_MATRIX, p);
        // The perspective scale is back, so the projection saved by beginOrtho has been restored
        // and not just the matrix mode.
        EXPECT_NEAR(p[0], camera.nearPlane / camera.frustumRight, 1e-4f);
    }
}

// With one colour for both, geometry that is fully fogged fades into the background without an
// edge.
TEST_F(GLState, ClearColourIsAlsoTheFogColour) {
    setClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    float c[4], f[4];
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, c);
    gl.GetFloatv(GL_FOG_COLOR, f);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(c[i], f[i]);
    EXPECT_FLOAT_EQ(f[2], 0.3f);
}

TEST_F(GLState, ApplyLightScalesAllFourComponents) {
    Light& l = lights[3];
    resetLight(l);
    l.intensity = 0.5f;
    applyLight(l);
    float a[4], d[4], s[4];
    glGetLightfv(GL_LIGHT3, GL_AMBIENT, a);
    glGetLightfv(GL_LIGHT3, GL_DIFFUSE, d);
    glGetLightfv(GL_LIGHT3, GL_SPECULAR, s);
    // Intensity 0.5 halves alpha as well: the ambient and specular colours go from 0.2 to 0.1 and
    // their alpha from 1 to 0.5.
    const float ea[4] = {0.1f, 0.1f, 0.1f, 0.5f}, ed[4] = {0.5f, 0.5f, 0.5f, 0.5f}, es[4] = {0.1f, 0.1f, 0.1f, 0.5f};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(a[i], ea[i]);
        EXPECT_FLOAT_EQ(d[i], ed[i]);
        EXPECT_FLOAT_EQ(s[i], es[i]);
    }
    // The diffuse scale multiplies with the intensity that is still set: 1 * 2 * 0.5 = 1.
    l.diffuseScale = 2.0f;
    l.linearAttenuation = 0.1f;
    applyLight(l);
    glGetLightfv(GL_LIGHT3, GL_DIFFUSE, d);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    float att;
    glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, &att);
    EXPECT_FLOAT_EQ(att, 0.1f);
}

// Each attenuation term reaches GL as its own value.
TEST_F(GLState, ApplyLightSendsEachAttenuationTerm) {
    Light& l = lights[2];
    resetLight(l);
    // Three different values show a mix-up of terms, and as powers of two or sums of them they are
    // exact floats, so they can be compared with EXPECT_EQ.
    l.constantAttenuation = 0.75f;
    l.linearAttenuation = 0.25f;
    l.quadraticAttenuation = 0.0625f;
    applyLight(l);
    struct Case {
        GLenum term;
        float want;
    } cases[] = {{GL_CONSTANT_ATTENUATION, 0.75f}, {GL_LINEAR_ATTENUATION, 0.25f}, {GL_QUADRATIC_ATTENUATION, 0.0625f}};
    for (const Case& c : cases) {
        float got = -1.0f;
        glGetLightfv(GL_LIGHT2, c.term, &got);
        EXPECT_EQ(got, c.want) << "term 0x" << std::hex << c.term;
    }
    resetLight(l);
}

// resetLight restores the light's parameters but must not touch its id or its GL switch; the
// switch is tried both on and off, since one state alone could match by chance.
TEST_F(GLState, ResetLightKeepsIdAndSwitch) {
    Light& l = lights[5];
    enableLight(l);
    l.intensity = 3.0f;
    resetLight(l);
    EXPECT_EQ(l.id, (GLenum)GL_LIGHT5);
    EXPECT_TRUE(gl.IsEnabled(GL_LIGHT5));
    EXPECT_EQ(l.intensity, 1.0f);
    disableLight(l);
    resetLight(l);
    EXPECT_FALSE(gl.IsEnabled(GL_LIGHT5));
}

TEST_F(GLState, LightPositionIsTransformedByTheCurrentView) {
    gl.LoadIdentity();
    // GL transforms a light position by the modelview matrix in force when it is sent, so z
    // becomes 3 - 10 = -7. A caller has to set the view before applyLightPosition.
    gl.Translatef(0, 0, -10);
    Light& l = lights[0];
    resetLight(l);
    l.position = Vec3(1, 2, 3);
    applyLightPosition(l);
    float p[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[2], -7.0f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
    gl.LoadIdentity();
}

TEST_F(GLState, StateSwitches) {
    enableTexturing();
    EXPECT_TRUE(isTexturingEnabled());
    disableTexturing();
    EXPECT_FALSE(isTexturingEnabled());
    enableLighting();
    EXPECT_TRUE(isLightingEnabled());
    disableLighting();
    enableCulling();
    EXPECT_TRUE(isCullingEnabled());
    // Goes past the cache, which would still answer true; resyncGLState has to read the switch
    // from GL.
    gl.Disable(GL_CULL_FACE);
    resyncGLState();
    EXPECT_FALSE(isCullingEnabled());
    setDepthWrite(false);
    GLboolean mask;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_FALSE(mask);
    // Depth writes go back on because glClear obeys the mask too: with it off, the depth buffer
    // would not be cleared.
    setDepthWrite(true);
}

TEST_F(GLState, ClearAndSwapShowTheClearColour) {
    setClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    clearScreen();
    unsigned char px[4];
    // Read before the swap, since the back buffer's content is undefined afterwards.
    readTestPixels(400, 300, 1, 1, px);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[0], 0);
    // The hook captures nothing, so its counter has to be static; it is zeroed separately because
    // a static keeps its value if the test is run again.
    static int swaps;
    swaps = 0;
    setSwapHook([] { swaps++; });
    swapScreen();
    // Takes the hook out, so later swaps do not call it.
    setSwapHook(nullptr);
    EXPECT_EQ(swaps, 1);
}

// Each cached state: setting the value it holds reaches GL not at all, a
// change reaches it once, and GL then holds the new value.
TEST_F(GLState, CachedStatesReachGLOnlyWhenTheyChange) {
    GLuint textures[2];
    gl.GenTextures(2, textures);
    struct Case {
        const char* what;
        // A null same skips the check for a repeated value and the change back. The changed field
        // is read only for rows that are neither switches nor the line width.
        std::function<void()> same, change;  // same: the value initGL left
        GlCounter::Entry entry;
        GLenum query;  // read back after the change
        GLint changed;
    } cases[] = {
        {"texturing", disableTexturing, enableTexturing, GlCounter::Enable, GL_TEXTURE_2D, 1},
        {"blending", disableBlending, enableBlending, GlCounter::Enable, GL_BLEND, 1},
        {"lighting", disableLighting, enableLighting, GlCounter::Enable, GL_LIGHTING, 1},
        {"fog", disableFog, enableFog, GlCounter::Enable, GL_FOG, 1},
        {"depth test", disableDepthTest, enableDepthTest, GlCounter::Enable, GL_DEPTH_TEST, 1},
        {"alpha test", disableAlphaTest, enableAlphaTest, GlCounter::Enable, GL_ALPHA_TEST, 1},
        {"culling", nullptr, enableCulling, GlCounter::Enable, GL_CULL_FACE, 1},
        {"depth write", [] { setDepthWrite(true); }, [] { setDepthWrite(false); }, GlCounter::DepthMask,
         GL_DEPTH_WRITEMASK, 0},
        {"blend function", [] { setBlendFunc(GL_SRC_ALPHA, GL_ONE); },
         [] { setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, GlCounter::BlendFunc, GL_BLEND_DST,
         GL_ONE_MINUS_SRC_ALPHA},
        {"alpha function", [] { setAlphaFunc(GL_GREATER, 0.0f); }, [] { setAlphaFunc(GL_GREATER, 0.5f); },
         GlCounter::AlphaFunc, GL_ALPHA_TEST_FUNC, GL_GREATER},
        {"texture", [] { bindTexture(0); }, [&] { bindTexture(textures[0]); }, GlCounter::BindTexture,
         GL_TEXTURE_BINDING_2D, (GLint)textures[0]},
        {"line width", [] { setLineWidth(1.0f); }, [] { setLineWidth(2.5f); }, GlCounter::LineWidth, GL_LINE_WIDTH,
         0},
    };
    // The line width is expected in GL as exactly 2.5, so the window's pixel scale is fixed at 1.
    windowState.pixelScale = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            GlCounter counter;
            if (c.same) c.same();
            EXPECT_EQ(counter.total(), 0u) << "the value GL holds was sent again";
            c.change();
            // The second call asks for the value now held, so the count must stay at 1.
            c.change();
            EXPECT_EQ(counter[c.entry], 1u);
            EXPECT_EQ(counter.total(), 1u);
            if (c.same) {
                // Going back is a real change again and makes the total 2. It is the total that is
                // checked, because switching off uses another GL entry than Enable. The last
                // change leaves the new value in GL for the read-back below.
                c.same();
                EXPECT_EQ(counter.total(), 2u) << "the change back did not reach GL";
                c.change();
            }
        }
        if (c.query == GL_LINE_WIDTH) {
            // Read as a float, since an integer query would round 2.5.
            GLfloat width = 0;
            gl.GetFloatv(GL_LINE_WIDTH, &width);
            EXPECT_EQ(width, 2.5f);
        } else if (c.entry == GlCounter::Enable) {
            EXPECT_TRUE(gl.IsEnabled(c.query));
        } else {
            GLint v = -1;
            gl.GetIntegerv(c.query, &v);
            EXPECT_EQ(v, c.changed);
        }
    }
    // A texture of another name is another change.
    GlCounter counter;
    bindTexture(textures[1]);
    EXPECT_EQ(counter[GlCounter::BindTexture], 1u);
    // Binds 0 before the delete, so the cache is not left holding a deleted name.
    bindTexture(0);
    gl.DeleteTextures(2, textures);
}

// The questions are answered from the cache, and the answers are GL's.
TEST_F(GLState, QueriesAskGLNothing) {
    struct Query {
        const char* what;
        bool (*cached)();
        GLenum cap;
    } queries[] = {
        {"texturing", isTexturingEnabled, GL_TEXTURE_2D}, {"lighting", isLightingEnabled, GL_LIGHTING},
        {"depth test", isDepthTestEnabled, GL_DEPTH_TEST}, {"alpha test", isAlphaTestEnabled, GL_ALPHA_TEST},
        {"culling", isCullingEnabled, GL_CULL_FACE},
    };
    // The off pass comes first and relies on the values initGL left; the on pass then changes them
    // all.
    for (bool on : {false, true}) {
        if (on) {
            enableTexturing();
            enableLighting();
            enableDepthTest();
            enableAlphaTest();
            enableCulling();
            setAlphaFunc(GL_GEQUAL, 0.25f);
        }
        // The answers are stored while the counter runs and compared after it has gone, as the
        // comparison itself calls gl.IsEnabled.
        bool answers[5];
        GLenum func;
        float reference;
        {
            GlCounter counter;
            for (int i = 0; i < 5; i++) answers[i] = queries[i].cached();
            func = alphaFunc();
            reference = alphaReference();
            EXPECT_EQ(counter.total(), 0u);
        }
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(answers[i], on) << queries[i].what;
            EXPECT_EQ(gl.IsEnabled(queries[i].cap) == GL_TRUE, on) << queries[i].what;
        }
        EXPECT_EQ(func, (GLenum)(on ? GL_GEQUAL : GL_GREATER));
        EXPECT_EQ(reference, on ? 0.25f : 0.0f);
    }
    setAlphaFunc(GL_GREATER, 0.0f);
}

// Deleting the bound texture leaves GL with 0 bound; a texture bound again
// under that name (GL 1.1 makes a new one for a name not in use, as a driver
// may hand the name out again) must reach GL, or what follows would go to
// texture 0.
TEST_F(GLState, ABindUnderADeletedNameReachesGL) {
    const uint8_t red[4] = {255, 0, 0, 255};
    uint32_t texture = 0;
    ASSERT_EQ(createTexture(texture, red, 1, 1, 32), 0);
    bindTexture(texture);
    // Copied before the delete, because the old name is needed afterwards whatever deleteTexture
    // does to its argument.
    const GLuint name = texture;
    deleteTexture(texture);
    GLint bound = -1;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    {
        GlCounter counter;
        bindTexture(name);
        // A cache that still took the name for bound would send nothing, and the count would be 0.
        EXPECT_EQ(counter[GlCounter::BindTexture], 1u);
    }
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, name);
    {
        GlCounter counter;
        // The bind just made is cached in the normal way, so repeating it sends nothing.
        bindTexture(name);
        EXPECT_EQ(counter.total(), 0u);
    }
    bindTexture(0);
    // Binding the unused name created a new texture object, which has to be deleted as well.
    gl.DeleteTextures(1, &name);
}

// Drawing a model reads the switches and the alpha function from the cache:
// with view culling off (which reads the modelview matrix), an object asks GL
// nothing, whatever the switches.
TEST_F(GLState, ModelDrawingAsksGLNoState) {
    setActiveObjectPack(nullptr);
    setActiveTexturePack(nullptr);
    GloMaterial m;
    m.name = "m";
    GloObject o;
    o.name = "t";
    o.material = 1;
    o.vertices = {Vec3(0, 0, -1), Vec3(1, 0, -1), Vec3(0, 1, -1)};
    o.faces = {gloFace(0, 1, 2)};
    Model model;
    // The same object is stored twice, so a draw that works opens two primitives.
    ASSERT_EQ(model.load(writeFixture("state.glo", buildGlo({m}, {o, o})).c_str()), 0);
    model.flags = 0;
    // Bit 0 of the row picks lighting and bit 1 texturing with the alpha test, which gives all
    // four combinations. Culling is switched on in row 1 and stays on from there.
    for (int row = 0; row < 4; row++) {
        SCOPED_TRACE(row);
        if (row & 1) {
            enableLighting();
            enableCulling();
        } else {
            disableLighting();
        }
        if (row & 2) {
            enableTexturing();
            enableAlphaTest();
        } else {
            disableTexturing();
            disableAlphaTest();
        }
        // Created after the switches are set, so it counts only what the draw sends.
        GlCounter counter;
        model.draw();
        EXPECT_EQ(counter[GlCounter::IsEnabled], 0u);
        EXPECT_EQ(counter[GlCounter::GetIntegerv], 0u);
        EXPECT_EQ(counter[GlCounter::GetFloatv], 0u);
        // Shows that both objects were really drawn; without it, a draw that did nothing would
        // meet the zero counts above.
        EXPECT_EQ(counter[GlCounter::Begin], 2u);
    }
    disableLighting();
    disableTexturing();
    disableAlphaTest();
}

}  // namespace
