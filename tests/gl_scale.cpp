// Scales a picture into a screen-sized image through the machine's own GL, as
// a program shows a picture buffer: a texture with linear (or nearest)
// filtering drawn as one quad over the fitted rectangle, black around it,
// read back and written as PNG. screen_compare_check uses it to hold the
// comparison's tolerance against GL's real filtering, not only against
// another implementation of ours.
//
//   gl_scale PICTURE.png SCREEN_W SCREEN_H RECT_WxH+X+Y linear|nearest OUT.png
//
// Needs an X display (GLX); draws into a window that is never mapped, through
// a framebuffer object of the screen's size.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool readPng(const char* path, int* w, int* h, std::vector<unsigned char>* rgba) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) return false;
    png.format = PNG_FORMAT_RGBA;
    rgba->assign(PNG_IMAGE_SIZE(png), 0);
    *w = static_cast<int>(png.width);
    *h = static_cast<int>(png.height);
    return png_image_finish_read(&png, nullptr, rgba->data(), 0, nullptr) != 0;
}

template <typename F>
F proc(const char* name) {
    return reinterpret_cast<F>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: gl_scale PICTURE.png SCREEN_W SCREEN_H RECT_WxH+X+Y linear|nearest OUT.png\n");
        return 2;
    }
    int pw, ph;
    std::vector<unsigned char> pic;
    if (!readPng(argv[1], &pw, &ph, &pic)) {
        std::fprintf(stderr, "gl_scale: cannot read %s\n", argv[1]);
        return 2;
    }
    int sw = std::atoi(argv[2]), sh = std::atoi(argv[3]), rw, rh, rx, ry;
    if (sw <= 0 || sh <= 0 || std::sscanf(argv[4], "%dx%d+%d+%d", &rw, &rh, &rx, &ry) != 4) {
        std::fprintf(stderr, "gl_scale: bad size or rectangle\n");
        return 2;
    }
    const bool nearest = std::strcmp(argv[5], "nearest") == 0;

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "gl_scale: no X display\n");
        return 1;
    }
    int attrs[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* vi = glXChooseVisual(dpy, DefaultScreen(dpy), attrs);
    if (!vi) {
        std::fprintf(stderr, "gl_scale: no GLX visual\n");
        return 1;
    }
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone);
    Window win = XCreateWindow(dpy, RootWindow(dpy, vi->screen), 0, 0, 16, 16, 0, vi->depth, InputOutput, vi->visual,
                               CWColormap, &swa);
    GLXContext ctx = glXCreateContext(dpy, vi, nullptr, True);
    if (!ctx || !glXMakeCurrent(dpy, win, ctx)) {
        std::fprintf(stderr, "gl_scale: no GL context\n");
        return 1;
    }
    auto genFramebuffers = proc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    auto bindFramebuffer = proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    auto genRenderbuffers = proc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
    auto bindRenderbuffer = proc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
    auto renderbufferStorage = proc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
    auto framebufferRenderbuffer = proc<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !renderbufferStorage) {
        std::fprintf(stderr, "gl_scale: no framebuffer objects\n");
        return 1;
    }
    GLuint fbo, rb;
    genFramebuffers(1, &fbo);
    bindFramebuffer(GL_FRAMEBUFFER, fbo);
    genRenderbuffers(1, &rb);
    bindRenderbuffer(GL_RENDERBUFFER, rb);
    renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, sw, sh);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);

    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The picture's rows top first; GL's bottom first: flipped by the
    // texture coordinates below.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, pic.data());
    GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glViewport(0, 0, sw, sh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, sw, sh, 0, -1, 1);  // y down, as the screen's rows
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2i(rx, ry);
    glTexCoord2f(1, 0), glVertex2i(rx + rw, ry);
    glTexCoord2f(1, 1), glVertex2i(rx + rw, ry + rh);
    glTexCoord2f(0, 1), glVertex2i(rx, ry + rh);
    glEnd();
    glFinish();

    std::vector<unsigned char> out(static_cast<size_t>(sw) * sh * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, sw, sh, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    // GL reads the bottom row first: written bottom-up (a negative stride).
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(sw);
    png.height = static_cast<png_uint_32>(sh);
    png.format = PNG_FORMAT_RGBA;
    bool ok = png_image_write_to_file(&png, argv[6], 0, out.data(), -sw * 4, nullptr) != 0;
    auto deleteFramebuffers = proc<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
    auto deleteRenderbuffers = proc<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
    glDeleteTextures(1, &tex);
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (deleteFramebuffers) deleteFramebuffers(1, &fbo);
    if (deleteRenderbuffers) deleteRenderbuffers(1, &rb);
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, ctx);
    XDestroyWindow(dpy, win);
    XFreeColormap(dpy, swa.colormap);
    XFree(vi);
    XCloseDisplay(dpy);
    if (!ok) {
        std::fprintf(stderr, "gl_scale: cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
