// The setup dialog and the window's opening and closing, on a real display
// (Xvfb): the default choice (fullscreen at the desktop's mode, the picture
// at the chosen size), a mode the display cannot take when switching modes,
// the close box, every opening step's failure text, and losing the mode on
// restore; the desktop window of ombrixal --window and its close box; where
// the picture goes on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/window.h"
#include "math/camera.h"
#include "platform/present.h"
#include "support/gl_context.h"

namespace {

// Filled by recordMessage through the platform's message hook, so a test can check which message
// boxes the code under test would have shown. SetUp empties it; a test that loops over failures
// clears it again itself.
std::vector<std::string> messages;

// The window's own back buffer (what the next swap shows) as RGBA rows,
// bottom row first; the picture is bound again afterwards.
std::vector<uint8_t> readWindowBackBuffer(int width, int height) {
    // An empty result means the entry point was not found. The caller compares the vector's size
    // with the drawable's before it indexes any pixel.
    auto bind = reinterpret_cast<void (*)(GLenum, GLuint)>(platGlProcAddress("glBindFramebuffer"));
    if (!bind) return {};
    std::vector<uint8_t> rgba((size_t)width * height * 4);
    // Framebuffer 0 is the window itself. It has to be bound before the read buffer is set,
    // because GL keeps that setting per framebuffer and GL_BACK names a buffer of the window only.
    bind(GL_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    // Rows follow each other without padding, so pixel (x, y) starts at byte (y * width + x) * 4.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    presentRebind();
    return rgba;
}

// Caption and text are joined, so one comparison covers both: caption "ERROR" and text "T" are
// stored as "ERROR: T".
void recordMessage(const char* caption, const char* text) {
    messages.push_back(std::string(caption) + ": " + text);
}

// Gives each test an empty message list and no forced failure, and closes whatever window it left
// open, also when an ASSERT ended it early. Other globals (dialogWindowFlags, smoothMotion) are
// not reset here: a test that changes them puts them back itself.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        messages.clear();
        platSetMessageHook(recordMessage);
        platForceWindowStepFailure(0);
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave its forced step set, which would
        // otherwise break the next test's opening.
        platForceWindowStepFailure(0);
        // Also runs for tests without an open window, where it returns 0 and shows nothing. The
        // hook is still in place at this point and is removed last.
        closeWindow(nullptr);
        platSetMessageHook(nullptr);
    }
};

// The script presses the button without choosing anything first, so the expected 800x600x32 is
// what the dialog has preselected.
TEST_F(Window, LaunchWithThePreselectedChoiceOpens800x600x32Fullscreen) {
    PlatDialogScript script = {{DIALOG_PRESS}};
    ASSERT_EQ(runSetupDialog(&script), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(windowState.mode.width, 800);
    EXPECT_EQ(windowState.mode.height, 600);
    EXPECT_EQ(windowState.mode.bits, 32);
    EXPECT_EQ(windowState.bits, 32);
    // Compared as a whole, not bit by bit, so that a stray extra flag such as WINDOW_SWITCH_MODE
    // fails the test too.
    EXPECT_EQ(windowState.flags, (uint32_t)(WINDOW_FULLSCREEN | WINDOW_ACTIVE));
    EXPECT_TRUE(platWindowExists());
    // The window covers the screen in the desktop's own mode; the show draws
    // at the chosen size.
    int w, h, dw, dh;
    platWindowDrawableSize(&w, &h);
    ASSERT_TRUE(platDesktopSize(&dw, &dh));
    EXPECT_EQ(w, dw);
    EXPECT_EQ(h, dh);
    EXPECT_EQ(windowState.width, 800);
    EXPECT_EQ(windowState.height, 600);
    EXPECT_EQ(camera.viewport[2], 800);
    EXPECT_EQ(camera.viewport[3], 600);
    EXPECT_EQ(closeWindow(nullptr), 0);
    EXPECT_FALSE(platWindowExists());
    EXPECT_EQ(windowState.flags, 0u);
    EXPECT_EQ(windowState.width, 0);
}

TEST_F(Window, UnsupportedModeShowsTheMessageAndTheDialogStays) {
    if (!platWindowRegisterClass()) FAIL() << platLastError();
    if (platWindowFindMode(1280, 1024, 32))
        GTEST_SKIP() << "the display takes 1280x1024; run under a smaller screen (make test uses 1024x768)";
    // The dialog opens its window with these global flags. They are put back straight after the
    // dialog returns and before the first ASSERT, which would leave the test and pass the changed
    // flags on to the next one.
    dialogWindowFlags = WINDOW_FULLSCREEN | WINDOW_SWITCH_MODE;
    // 1007 picks 1280x1024 and the first press is refused. The dialog must still be there to take
    // 1004 (640x480), 1008 (16 bits) and the second press, which opens the window: hence a result
    // of 0 together with exactly one message.
    PlatDialogScript script = {{1007, DIALOG_PRESS, 1004, 1008, DIALOG_PRESS}};
    int r = runSetupDialog(&script);
    dialogWindowFlags = WINDOW_FULLSCREEN;
    ASSERT_EQ(r, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ERROR: The Requested Fullscreen Mode Is Not Supported");
    EXPECT_EQ(windowState.mode.width, 640);
    EXPECT_EQ(windowState.mode.height, 480);
    EXPECT_EQ(windowState.mode.bits, 16);
    EXPECT_TRUE(windowState.flags & WINDOW_ACTIVE);
}

TEST_F(Window, WithoutSwitchingEveryDialogSizeIsShownOnTheDesktopsMode) {
    if (!platWindowRegisterClass()) FAIL() << platLastError();
    int dw, dh;
    ASSERT_TRUE(platDesktopSize(&dw, &dh));
    const struct {
        int button, width, height;
    } cases[] = {{1000, 320, 200}, {1007, 1280, 1024}, {DIALOG_DESKTOP_SIZE, dw, dh}};
    for (const auto& c : cases) {
        // 1008 picks 16 bits in each case, which the bit depth and the 5-6-5 checks below rely on.
        PlatDialogScript script = {{c.button, 1008, DIALOG_PRESS}};
        ASSERT_EQ(runSetupDialog(&script), 0) << c.button;
        // GoogleTest evaluates the streamed part only when the check fails, so messages[0] is
        // never read from an empty list.
        EXPECT_TRUE(messages.empty()) << messages[0];
        int w, h, pw, ph;
        platWindowDrawableSize(&w, &h);
        platPictureSize(&pw, &ph);
        EXPECT_EQ(w, dw) << c.button;
        EXPECT_EQ(h, dh) << c.button;
        EXPECT_EQ(pw, c.width) << c.button;
        EXPECT_EQ(ph, c.height) << c.button;
        EXPECT_EQ(windowState.width, c.width) << c.button;
        EXPECT_EQ(windowState.height, c.height) << c.button;
        EXPECT_EQ(windowState.bits, 16);
        GLint red = 0, green = 0;  // the picture is a 5-6-5 buffer, as a 16-bit display had
        gl.GetIntegerv(GL_RED_BITS, &red);
        gl.GetIntegerv(GL_GREEN_BITS, &green);
        EXPECT_EQ(red, 5);
        EXPECT_EQ(green, 6);
        int desktopNow[2];
        ASSERT_TRUE(platDesktopSize(&desktopNow[0], &desktopNow[1]));
        EXPECT_EQ(desktopNow[0], dw) << "the display's mode changed";
        EXPECT_EQ(desktopNow[1], dh) << "the display's mode changed";
        closeWindow(nullptr);
    }
}

// The picture drawn into its buffer reaches the screen scaled and centred,
// with black bars, whatever the show's clear colour; the show's own GL state
// (clear colour, viewport) is as it left it after the swap.
TEST_F(Window, TheSwapShowsThePictureCentredWithBlackBars) {
    ASSERT_EQ(openWindow("Ombrixal", 320, 200, 32, WINDOW_FULLSCREEN), 0);
    int dw, dh;
    platWindowDrawableSize(&dw, &dh);
    // Makes sure the picture is really scaled up, not copied pixel for pixel.
    ASSERT_GT(dw, 320);
    // On a 1024x768 desktop the width limits the scale: 1024 / 320 = 3.2, against 768 / 200 =
    // 3.84. The picture becomes 1024x640 and starts at y = (768 - 640) / 2 = 64.
    PresentFit fit = presentFit(320, 200, dw, dh);
    ASSERT_TRUE(presentActive());
    // Green stands for the show's clear colour: if the bars were cleared with it instead of black,
    // the bar checks below would find 255 in the green channel.
    gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // What the swap will show: the window's back buffer once the picture is in it.
    presentToWindow(dw, dh);
    // Read before the swap, because a back buffer's contents are undefined after it.
    std::vector<uint8_t> screen = readWindowBackBuffer(dw, dh);
    platSwapBuffers();
    GLfloat clear[4];
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[1], 1.0f);
    EXPECT_EQ(clear[0], 0.0f);
    GLint viewport[4];
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 200);
    ASSERT_EQ(screen.size(), (size_t)dw * dh * 4);
    auto at = [&](int x, int y) { return &screen[((size_t)y * dw + x) * 4]; };
    // One pixel in from two opposite corners, and the centre. On a 1024x768 desktop these are (1,
    // 65), (1022, 702) and (512, 384).
    const int inside[][2] = {{fit.x + 1, fit.y + 1},
                             {fit.x + fit.width / 2, fit.y + fit.height / 2},
                             {fit.x + fit.width - 2, fit.y + fit.height - 2}};
    for (const auto& p : inside) {
        EXPECT_EQ(at(p[0], p[1])[0], 0) << p[0] << "," << p[1];
        EXPECT_EQ(at(p[0], p[1])[1], 255) << p[0] << "," << p[1];
    }
    // The points below need a bar: with fit.y at 0, the row fit.y - 1 would lie before the start
    // of the pixel data. A desktop of 16:10 or wider stops here, since its bars would not be above
    // and below.
    ASSERT_TRUE(fit.y > 0) << "a 16:10 picture on a 4:3 screen has bars above and below";
    // The outermost rows and those touching the picture, so a placement one row off shows. On a
    // 1024x768 desktop these are rows 0, 63, 704 and 767.
    const int bars[][2] = {{dw / 2, 0}, {dw / 2, fit.y - 1}, {0, fit.y + fit.height}, {dw - 1, dh - 1}};
    for (const auto& p : bars)
        for (int c = 0; c < 3; c++) EXPECT_EQ(at(p[0], p[1])[c], 0) << p[0] << "," << p[1];
    // A new drawable size reaches the show as no size event: the picture
    // keeps its size, and the viewport stays the show's.
    EXPECT_EQ(camera.viewport[2], 320);
    EXPECT_EQ(windowState.width, 320);
}

// Step 10 is the picture's buffer. Its failure is no reason to refuse the window: opening returns
// 0, shows no message box and writes one line to stderr, and the show's size becomes the
// drawable's instead of the requested 320x240.
TEST_F(Window, APictureBufferTheGlRefusesFallsBackToDrawingStraightIntoTheWindow) {
    platForceWindowStepFailure(10);
    testing::internal::CaptureStderr();
    int r = openWindow("Ombrixal", 320, 240, 32, WINDOW_FULLSCREEN);
    // The capture and the forced failure both end before the ASSERT, so a failed one cannot leave
    // them active.
    std::string err = testing::internal::GetCapturedStderr();
    platForceWindowStepFailure(0);
    ASSERT_EQ(r, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(err.find("drawing straight to the window"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    int w, h;
    platWindowDrawableSize(&w, &h);
    EXPECT_EQ(windowState.width, w);
    EXPECT_EQ(windowState.height, h);
}

// Smooth edges: a diagonal edge drawn into a multisampled picture comes out
// with levels between the two sides once resolved; without samples, none.
TEST_F(Window, SmoothEdgesResolveToIntermediateLevelsAlongAnEdge) {
    // Zero samples is the control: the same triangle must then give no intermediate level at all.
    for (int samples : {0, 4}) {
        ASSERT_EQ(openWindow("Ombrixal", 64, 64, 32, WINDOW_FULLSCREEN, samples), 0);
        EXPECT_EQ(platPictureSamples(), samples);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        // One unit is one pixel of the 64x64 picture, so the vertices below are pixel positions.
        gl.Ortho(0, 64, 0, 64, -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        gl.Begin(GL_TRIANGLES);
        gl.Vertex2f(0.0f, 0.0f);
        gl.Vertex2f(64.0f, 0.0f);
        // The slanted edge runs from (64, 0) to (0, 41) and so cuts pixels at many different
        // fractions, about a hundred of them in all.
        gl.Vertex2f(0.0f, 41.0f);
        gl.End();
        int dw, dh;
        platWindowDrawableSize(&dw, &dh);
        presentToWindow(dw, dh);  // resolves the samples into the picture, which stays the read buffer
        std::vector<uint8_t> rgba(64 * 64 * 4);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        presentRebind();
        int between = 0;
        // With four samples, a partly covered pixel averages to about 64, 128 or 191, all inside
        // this range, while plain black and white fall outside it. Red alone is enough, as the
        // picture is grey throughout.
        for (size_t i = 0; i < rgba.size(); i += 4) between += rgba[i] > 16 && rgba[i] < 240;
        if (samples) EXPECT_GT(between, 32) << "samples " << samples;
        else EXPECT_EQ(between, 0);
        closeWindow(nullptr);
    }
}

TEST_F(Window, TheDialogsCheckBoxesAskForSmoothEdgesAndSmoothMotion) {
    const struct {
        PlatDialogScript script;
        int samples;
        bool smooth;
    } cases[] = {
        {{{DIALOG_PRESS}}, 0, false},
        {{{DIALOG_SMOOTH_EDGES, DIALOG_PRESS}}, 4, false},
        {{{DIALOG_SMOOTH_MOTION, DIALOG_PRESS}}, 0, true},
    };
    for (const auto& c : cases) {
        // Reset for each case, so that a true value can only come from this case's check box.
        smoothMotion = false;
        ASSERT_EQ(runSetupDialog(&c.script), 0);
        EXPECT_EQ(platPictureSamples(), c.samples);
        EXPECT_EQ(smoothMotion, c.smooth);
        closeWindow(nullptr);
    }
    // The last case leaves the flag true, and the fixture does not reset it.
    smoothMotion = false;
}

// Needs no window, as presentFit works on sizes alone. For 1280x1024 on 1920x1080 the height
// limits the scale: the width is 1280 * 1080 / 1024 = 1350 and x = (1920 - 1350) / 2 = 285. The
// nearest flag is expected only where the scale is a whole number, as in 1920 / 640 = 3.
TEST(PresentFit, ThePictureTakesTheLargestCentredPlaceWithItsShape) {
    const struct {
        int pw, ph, dw, dh;
        PresentFit want;
    } cases[] = {
        {800, 600, 1920, 1080, {240, 0, 1440, 1080, false}},    // 4:3 on 16:9
        {320, 200, 1920, 1080, {96, 0, 1728, 1080, false}},     // 16:10
        {1280, 1024, 1920, 1080, {285, 0, 1350, 1080, false}},  // 5:4
        {640, 480, 1920, 1440, {0, 0, 1920, 1440, true}},       // three times over: nearest
        {960, 540, 1920, 1080, {0, 0, 1920, 1080, true}},       // twice
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080, true}},     // the desktop's own size
        {1920, 1080, 1280, 1024, {0, 152, 1280, 720, false}},   // wide on a tall screen
        {320, 240, 1024, 768, {0, 0, 1024, 768, false}},        // 3.2 times: linear
        {800, 600, 0, 0, {0, 0, 0, 0, false}},                  // no drawable (minimised)
    };
    for (const auto& c : cases) {
        PresentFit f = presentFit(c.pw, c.ph, c.dw, c.dh);
        EXPECT_EQ(f.x, c.want.x) << c.pw << "x" << c.ph << " on " << c.dw << "x" << c.dh;
        EXPECT_EQ(f.y, c.want.y) << c.pw << "x" << c.ph << " on " << c.dw << "x" << c.dh;
        EXPECT_EQ(f.width, c.want.width) << c.pw << "x" << c.ph << " on " << c.dw << "x" << c.dh;
        EXPECT_EQ(f.height, c.want.height) << c.pw << "x" << c.ph << " on " << c.dw << "x" << c.dh;
        EXPECT_EQ(f.nearest, c.want.nearest) << c.pw << "x" << c.ph << " on " << c.dw << "x" << c.dh;
    }
}

TEST_F(Window, WindowOptionOpensADesktopWindowOfTheChosenSize) {
    dialogWindowFlags = WINDOW_DESKTOP;
    // 1004 picks 640x480 and 1009 picks 24 bits. Unlike a fullscreen window, the desktop window's
    // drawable has the chosen size itself.
    PlatDialogScript script = {{1004, 1009, DIALOG_PRESS}};
    int r = runSetupDialog(&script);
    dialogWindowFlags = WINDOW_FULLSCREEN;
    ASSERT_EQ(r, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(windowState.flags, (uint32_t)(WINDOW_DESKTOP | WINDOW_ACTIVE));
    EXPECT_EQ(windowState.bits, 24);
    int w, h;
    platWindowDrawableSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

// Hands the event to windowProc directly, with the flags set by hand and no window open.
// windowProc returns 0 in each case, so only a quit event in the queue tells them apart.
TEST_F(Window, CloseRequestEndsTheRunOnlyForADesktopWindow) {
    const struct {
        uint32_t flags;
        bool quits;
    } cases[] = {
        {WINDOW_FULLSCREEN | WINDOW_ACTIVE, false},
        {WINDOW_HIDDEN | WINDOW_ACTIVE, false},
        {WINDOW_DESKTOP | WINDOW_ACTIVE, true},
    };
    for (const auto& c : cases) {
        PlatEvent ev;
        // Empties the queue, so that a quit event left from before is not counted for this case.
        while (platNextEvent(&ev)) {}
        windowState.flags = c.flags;
        PlatEvent close = {PLAT_EVENT_CLOSE, 0, 0};
        EXPECT_EQ(windowProc(close), 0);
        EXPECT_EQ(windowState.flags, c.flags);
        bool quit = false;
        while (platNextEvent(&ev))
            if (ev.type == PLAT_EVENT_QUIT) {
                quit = true;
                EXPECT_EQ(ev.a, 0);
            }
        EXPECT_EQ(quit, c.quits) << "flags " << c.flags;
    }
    // The flags still claim an active window that was never opened; they are cleared before
    // TearDown calls closeWindow.
    windowState.flags = 0;
}

TEST_F(Window, CloseBoxEndsTheDialogWithoutAWindow) {
    // A button is chosen before the close box, to show that a choice without the press opens
    // nothing.
    PlatDialogScript script = {{1002, DIALOG_CLOSE}};
    EXPECT_NE(runSetupDialog(&script), 0);
    EXPECT_FALSE(platWindowExists());
    EXPECT_TRUE(messages.empty());
}

TEST_F(Window, EveryFailingStepHasItsOwnTextAndReleasesEverything) {
    // In the order of the opening steps: step n fails with texts[n - 1].
    const char* texts[] = {
        "Failed To Register The Window Class.",       "The Requested Fullscreen Mode Is Not Supported",
        "Cant Create Window.",                        "Can't Create A GL Device Context.",
        "Can't Find A Suitable PixelFormat.",         "Can't Set The PixelFormat.",
        "Can't Create A GL Rendering Context.",       "Can't Activate The GL Rendering Context.",
    };
    for (int step = 1; step <= 8; step++) {
        messages.clear();
        platForceWindowStepFailure(step);
        // WINDOW_SWITCH_MODE makes the display's mode part of the opening, so that step 2 has
        // something to refuse.
        EXPECT_EQ(openWindow("Ombrixal", 640, 480, 32, WINDOW_FULLSCREEN | WINDOW_SWITCH_MODE), -1) << step;
        ASSERT_EQ(messages.size(), 1u) << step;
        EXPECT_EQ(messages[0], std::string("ERROR: ") + texts[step - 1]);
        EXPECT_FALSE(platWindowExists());
        EXPECT_EQ(windowState.flags, 0u);
        EXPECT_EQ(windowState.width, 0);
    }
    // And a later try works.
    platForceWindowStepFailure(0);
    // Opening again in the same process shows that the eight failures left nothing behind that
    // blocks a window.
    EXPECT_EQ(openWindow("Ombrixal", 640, 480, 32, WINDOW_FULLSCREEN), 0);
    EXPECT_EQ(closeWindow(nullptr), 0);
    EXPECT_EQ(closeWindow(nullptr), 0);  // twice is harmless
}

TEST_F(Window, MinimiseAndRestoreFollowTheActiveBit) {
    // Opened with a switched mode, because the restore below is to fail on the mode.
    ASSERT_EQ(openWindow("Ombrixal", 640, 480, 32, WINDOW_FULLSCREEN | WINDOW_SWITCH_MODE), 0);
    PlatEvent minimise = {PLAT_EVENT_MINIMIZE, 0, 0}, restore = {PLAT_EVENT_RESTORE, 0, 0};
    EXPECT_EQ(windowProc(minimise), 0);
    EXPECT_FALSE(windowState.flags & WINDOW_ACTIVE);
    EXPECT_EQ(windowProc(restore), 0);
    EXPECT_TRUE(windowState.flags & WINDOW_ACTIVE);
    EXPECT_TRUE(messages.empty());
    // Losing the mode on restore closes the window with the message.
    windowProc(minimise);
    // Step 9 is the mode on restore. It is forced only now, after a plain minimise and restore
    // have passed. The failure gives the same text as a refused mode at opening, and windowProc
    // returns -1 instead of 0.
    platForceWindowStepFailure(9);
    EXPECT_EQ(windowProc(restore), -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ERROR: The Requested Fullscreen Mode Is Not Supported");
    EXPECT_FALSE(platWindowExists());
    EXPECT_EQ(windowState.flags, 0u);
}

// No window is open here: the message and the -1 do not depend on there being one to close.
TEST_F(Window, CloseWindowWithAMessageShowsItAndReturnsMinusOne) {
    EXPECT_EQ(closeWindow("Cant Create Window."), -1);
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
