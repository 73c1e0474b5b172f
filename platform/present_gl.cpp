// The picture buffer and its presentation (platform/present.h) on desktop
// OpenGL (3.0, or ARB_framebuffer_object) and OpenGL ES 3.0: framebuffer
// objects and glBlitFramebuffer. Entry points come from the current context
// through platGlProcAddress, so this file needs no GL library of its own.
#include "platform/present.h"

#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

#ifndef GL_RGB565
#define GL_RGB565 0x8D62
#endif

namespace {

// The entry points the picture buffer needs, taken once per context.
struct {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC RenderbufferStorageMultisample;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    void (APIENTRY* GetIntegerv)(GLenum, GLint*);
    void (APIENTRY* GetFloatv)(GLenum, GLfloat*);
    const GLubyte*(APIENTRY* GetString)(GLenum);
    GLboolean (APIENTRY* IsEnabled)(GLenum);
    void (APIENTRY* Enable)(GLenum);
    void (APIENTRY* Disable)(GLenum);
    void (APIENTRY* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (APIENTRY* Scissor)(GLint, GLint, GLsizei, GLsizei);
    void (APIENTRY* Clear)(GLbitfield);
    GLenum (APIENTRY* GetError)();
} fn;

// One picture buffer: what presentInit made, so presentRelease deletes that.
struct {
    bool active;
    int width, height;
    int samples;                      // 0: none
    GLuint framebuffer;               // the picture shown (single-sampled)
    GLuint colour, depth;             // its renderbuffers
    GLuint msFramebuffer;             // the multisampled twin drawn into, or 0
    GLuint msColour, msDepth;
    GLenum depthFormat;               // as deep as the window's own depth buffer
} pic;

template <typename T>
bool take(T& slot, const char* name) {
    slot = reinterpret_cast<T>(platGlProcAddress(name));
    return slot != nullptr;
}

bool loadEntryPoints() {
    return take(fn.GenFramebuffers, "glGenFramebuffers") && take(fn.DeleteFramebuffers, "glDeleteFramebuffers") &&
           take(fn.BindFramebuffer, "glBindFramebuffer") &&
           take(fn.FramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           take(fn.CheckFramebufferStatus, "glCheckFramebufferStatus") &&
           take(fn.GenRenderbuffers, "glGenRenderbuffers") && take(fn.DeleteRenderbuffers, "glDeleteRenderbuffers") &&
           take(fn.BindRenderbuffer, "glBindRenderbuffer") &&
           take(fn.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample") &&
           take(fn.BlitFramebuffer, "glBlitFramebuffer") && take(fn.GetIntegerv, "glGetIntegerv") &&
           take(fn.GetFloatv, "glGetFloatv") && take(fn.GetString, "glGetString") &&
           take(fn.IsEnabled, "glIsEnabled") && take(fn.Enable, "glEnable") && take(fn.Disable, "glDisable") &&
           take(fn.ClearColor, "glClearColor") && take(fn.Scissor, "glScissor") && take(fn.Clear, "glClear") &&
           take(fn.GetError, "glGetError");
}

// Framebuffer objects with blits: desktop GL 3.0 or the ARB extension, or
// OpenGL ES 3.0. A driver may hand out entry points it cannot run, so the
// version decides, not the addresses.
bool contextCanBlit(const char** why) {
    const char* version = (const char*)fn.GetString(GL_VERSION);
    if (!version) {
        *why = "the GL names no version";
        return false;
    }
    const char* es = strstr(version, "OpenGL ES ");
    int major = atoi(es ? es + 10 : version);
    if (es ? major >= 3 : major >= 3) return true;
    const char* extensions = (const char*)fn.GetString(GL_EXTENSIONS);
    if (!es && extensions && strstr(extensions, "GL_ARB_framebuffer_object")) return true;
    *why = es ? "OpenGL ES 3.0 or later is needed for it" : "OpenGL 3.0 or GL_ARB_framebuffer_object is needed for it";
    return false;
}

// A renderbuffer of that format and sample count, attached to the bound
// framebuffer at that point.
GLuint attachRenderbuffer(GLenum attachment, GLenum format, int samples, int width, int height) {
    GLuint rb = 0;
    fn.GenRenderbuffers(1, &rb);
    fn.BindRenderbuffer(GL_RENDERBUFFER, rb);
    fn.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    fn.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rb);
    return rb;
}

// A complete framebuffer with a colour and a depth renderbuffer, left bound;
// 0 when the GL refuses that combination.
GLuint makeFramebuffer(GLenum colourFormat, int samples, int width, int height, GLuint* colour, GLuint* depth) {
    GLuint fb = 0;
    fn.GenFramebuffers(1, &fb);
    fn.BindFramebuffer(GL_FRAMEBUFFER, fb);
    *colour = attachRenderbuffer(GL_COLOR_ATTACHMENT0, colourFormat, samples, width, height);
    *depth = attachRenderbuffer(GL_DEPTH_ATTACHMENT, pic.depthFormat, samples, width, height);
    fn.BindRenderbuffer(GL_RENDERBUFFER, 0);
    if (fn.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && fn.GetError() == GL_NO_ERROR)
        return fb;
    fn.BindFramebuffer(GL_FRAMEBUFFER, 0);
    fn.DeleteRenderbuffers(1, colour);
    fn.DeleteRenderbuffers(1, depth);
    fn.DeleteFramebuffers(1, &fb);
    *colour = *depth = 0;
    return 0;
}

}  // namespace

PresentFit presentFit(int pw, int ph, int dw, int dh) {
    PresentFit f = {0, 0, dw, dh, false};
    if (pw <= 0 || ph <= 0 || dw <= 0 || dh <= 0) return f;
    // Compare dw/pw with dh/ph in integers: the narrower side decides.
    long long wide = (long long)dw * ph, tall = (long long)dh * pw;
    if (wide <= tall) {
        f.width = dw;
        f.height = (int)(((long long)ph * dw + pw / 2) / pw);
    } else {
        f.height = dh;
        f.width = (int)(((long long)pw * dh + ph / 2) / ph);
    }
    if (f.width > dw) f.width = dw;
    if (f.height > dh) f.height = dh;
    f.x = (dw - f.width) / 2;
    f.y = (dh - f.height) / 2;
    f.nearest = f.width % pw == 0 && f.height % ph == 0 && f.width / pw == f.height / ph;
    return f;
}

bool presentInit(int width, int height, int bits, int samples) {
    presentRelease();
    const char* why = "its entry points are missing";
    if (!loadEntryPoints() || !contextCanBlit(&why)) {
        fprintf(stderr, "platform: no picture buffer (%s): drawing straight to the window\n", why);
        return false;
    }
    while (fn.GetError() != GL_NO_ERROR) {
    }
    const bool es = strstr((const char*)fn.GetString(GL_VERSION), "OpenGL ES") != nullptr;
    // The depth buffer the window would have had, so that what the depth
    // test decides (nearly coplanar faces) is what it decides in a window.
    GLint windowDepth = 16;
    fn.GetIntegerv(GL_DEPTH_BITS, &windowDepth);
    fn.GetError();
    pic.depthFormat = windowDepth >= 32 && !es ? GL_DEPTH_COMPONENT32
                      : windowDepth >= 24       ? GL_DEPTH_COMPONENT24
                                                : GL_DEPTH_COMPONENT16;
    // 16 bits: a 5-6-5 buffer, so the choice shows as it did on a 16-bit
    // display; RGB565 is a desktop GL format only from 4.1, RGB5 before.
    GLenum colourFormat = bits == 16 ? GL_RGB565 : GL_RGBA8;
    pic.framebuffer = makeFramebuffer(colourFormat, 0, width, height, &pic.colour, &pic.depth);
    if (!pic.framebuffer && bits == 16 && !es) {
        colourFormat = GL_RGB5;
        pic.framebuffer = makeFramebuffer(colourFormat, 0, width, height, &pic.colour, &pic.depth);
    }
    if (!pic.framebuffer) {
        fprintf(stderr, "platform: no picture buffer (the GL refuses a %dx%d framebuffer): drawing straight to the window\n",
                width, height);
        return false;
    }
    if (samples > 1) {
        GLint most = 0;
        fn.GetIntegerv(GL_MAX_SAMPLES, &most);
        int asked = samples;
        if (samples > most) samples = most > 1 ? most : 0;
        while (samples > 1) {
            pic.msFramebuffer = makeFramebuffer(colourFormat, samples, width, height, &pic.msColour, &pic.msDepth);
            if (pic.msFramebuffer) break;
            samples /= 2;
        }
        if (samples < 2) samples = 0;
        if (samples != asked) {
            if (samples)
                fprintf(stderr, "platform: %d samples are not available: smooth edges with %d\n", asked, samples);
            else
                fprintf(stderr, "platform: %d samples are not available: drawing without smooth edges\n", asked);
        }
    } else {
        samples = 0;
    }
    pic.active = true;
    pic.width = width;
    pic.height = height;
    pic.samples = samples;
    presentRebind();
    return true;
}

bool presentActive() { return pic.active; }

void presentPictureSize(int* width, int* height) {
    *width = pic.width;
    *height = pic.height;
}

int presentSamples() { return pic.samples; }

// Clears the parts of the drawable the picture leaves free (two bars at the
// most) to black: a scissored clear each, as clearing the whole drawable
// costs a software rasteriser as much as a third of the blit.
static void clearBars(const PresentFit& f, int dw, int dh) {
    GLint bars[2][4];
    int count = 0;
    if (f.x > 0) {
        bars[count][0] = 0, bars[count][1] = 0, bars[count][2] = f.x, bars[count][3] = dh, count++;
        bars[count][0] = f.x + f.width, bars[count][1] = 0, bars[count][2] = dw - f.x - f.width, bars[count][3] = dh,
        count++;
    } else if (f.y > 0) {
        bars[count][0] = 0, bars[count][1] = 0, bars[count][2] = dw, bars[count][3] = f.y, count++;
        bars[count][0] = 0, bars[count][1] = f.y + f.height, bars[count][2] = dw, bars[count][3] = dh - f.y - f.height,
        count++;
    }
    if (!count) return;
    GLfloat clear[4];
    fn.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    fn.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    fn.Enable(GL_SCISSOR_TEST);
    for (int i = 0; i < count; i++) {
        if (bars[i][2] <= 0 || bars[i][3] <= 0) continue;
        fn.Scissor(bars[i][0], bars[i][1], bars[i][2], bars[i][3]);
        fn.Clear(GL_COLOR_BUFFER_BIT);
    }
    fn.Disable(GL_SCISSOR_TEST);
    fn.ClearColor(clear[0], clear[1], clear[2], clear[3]);
}

void presentToWindow(int dw, int dh) {
    if (!pic.active) return;
    const GLboolean scissor = fn.IsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    fn.GetIntegerv(GL_SCISSOR_BOX, box);
    if (scissor) fn.Disable(GL_SCISSOR_TEST);
    if (pic.msFramebuffer) {
        fn.BindFramebuffer(GL_READ_FRAMEBUFFER, pic.msFramebuffer);
        fn.BindFramebuffer(GL_DRAW_FRAMEBUFFER, pic.framebuffer);
        fn.BlitFramebuffer(0, 0, pic.width, pic.height, 0, 0, pic.width, pic.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    fn.BindFramebuffer(GL_READ_FRAMEBUFFER, pic.framebuffer);
    fn.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    PresentFit f = presentFit(pic.width, pic.height, dw, dh);
    clearBars(f, dw, dh);  // black, whatever the show's clear colour is
    fn.BlitFramebuffer(0, 0, pic.width, pic.height, f.x, f.y, f.x + f.width, f.y + f.height, GL_COLOR_BUFFER_BIT,
                       f.nearest ? GL_NEAREST : GL_LINEAR);
    fn.Scissor(box[0], box[1], box[2], box[3]);
    if (scissor) fn.Enable(GL_SCISSOR_TEST);
}

void presentRebind() {
    if (!pic.active) return;
    fn.BindFramebuffer(GL_FRAMEBUFFER, pic.msFramebuffer ? pic.msFramebuffer : pic.framebuffer);
}

void presentRelease() {
    if (!pic.framebuffer && !pic.msFramebuffer) {
        pic.active = false;
        return;
    }
    fn.BindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint rbs[4] = {pic.colour, pic.depth, pic.msColour, pic.msDepth};
    fn.DeleteRenderbuffers(4, rbs);
    GLuint fbs[2] = {pic.framebuffer, pic.msFramebuffer};
    fn.DeleteFramebuffers(2, fbs);
    std::memset(&pic, 0, sizeof pic);
}
