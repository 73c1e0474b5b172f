// The setup dialog and the window's opening and closing, on a real display
// (Xvfb): the default choice, a mode the display cannot take, the close box,
// every opening step's failure text, and losing the mode on restore; the
// desktop window of ombrixal --window and its close box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window.h"
#include "support/gl_context.h"

namespace {

// Drives the dialog and window code without a user: a PlatDialogScript supplies the picks and
// presses, platForceWindowStepFailure makes a chosen step fail, and the message hook collects the
// texts in this list. Results are then read from windowState and platWindowExists. The hook, the
// forced step and the window outlive a test, so the fixture resets them, while tests that alter
// dialogWindowFlags or set windowState by hand restore those themselves.
std::vector<std::string> messages;

void recordMessage(const char* caption, const char* text) {
    messages.push_back(std::string(caption) + ": " + text);
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        messages.clear();
        platSetMessageHook(recordMessage);
        platForceWindowStepFailure(0);
    }
    // Also cleans up after a test that stopped at a failed ASSERT. The hook goes last, so a
    // message from closing would still land in the list.
    void TearDown() override {
        platForceWindowStepFailure(0);
        closeWindow(nullptr);
        platSetMessageHook(nullptr);
    }
};

TEST_F(Window, LaunchWithThePreselectedChoiceOpens800x600x32Fullscreen) {
    PlatDialogScript script = {{DIALOG_PRESS}};
    ASSERT_EQ(runSetupDialog(&script), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(windowState.mode.width, 800);
    EXPECT_EQ(windowState.mode.height, 600);
    EXPECT_EQ(windowState.mode.bits, 32);
    EXPECT_EQ(windowState.bits, 32);
    EXPECT_EQ(windowState.flags, (uint32_t)(WINDOW_FULLSCREEN | WINDOW_ACTIVE));
    EXPECT_TRUE(platWindowExists());
    // The window and viewport take the size the display really gave.
    int w, h;
    platWindowDrawableSize(&w, &h);
    EXPECT_EQ(windowState.width, w);
    EXPECT_EQ(windowState.height, h);
    EXPECT_EQ(closeWindow(nullptr), 0);
    EXPECT_FALSE(platWindowExists());
    EXPECT_EQ(windowState.flags, 0u);
    EXPECT_EQ(windowState.width, 0);
}

TEST_F(Window, UnsupportedModeShowsTheMessageAndTheDialogStays) {
    if (!platWindowRegisterClass()) FAIL() << platLastError();
    if (platWindowFindMode(1280, 1024, 32))
        GTEST_SKIP() << "the display takes 1280x1024; run under a smaller screen (make test uses 1024x768)";
    // One script covers both attempts: 1007 and the first press ask for the missing mode, then
    // 1004, 1008 and the second press, in the same dialog, give 640 x 480 at 16 bits.
    PlatDialogScript script = {{1007, DIALOG_PRESS, 1004, 1008, DIALOG_PRESS}};
    ASSERT_EQ(runSetupDialog(&script), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ERROR: The Requested Fullscreen Mode Is Not Supported");
    EXPECT_EQ(windowState.mode.width, 640);
    EXPECT_EQ(windowState.mode.height, 480);
    EXPECT_EQ(windowState.mode.bits, 16);
    EXPECT_TRUE(windowState.flags & WINDOW_ACTIVE);
}

TEST_F(Window, WindowOptionOpensADesktopWindowOfTheChosenSize) {
    dialogWindowFlags = WINDOW_DESKTOP;
    PlatDialogScript script = {{1004, 1009, DIALOG_PRESS}};
    int r = runSetupDialog(&script);
    // Restored before the first ASSERT, which leaves the test on failure and would let later
    // dialogs open desktop windows.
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

// No window is opened here: each case sets windowState.flags by hand and windowProc decides from
// them. Only the desktop case queues a quit event; in all three the result is 0 and the flags stay
// as they were.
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
        // Empties the queue, so a quit found below comes from this case's close request.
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
    // The flags were made up, so they are cleared before TearDown calls closeWindow.
    windowState.flags = 0;
}

TEST_F(Window, CloseBoxEndsTheDialogWithoutAWindow) {
    PlatDialogScript script = {{1002, DIALOG_CLOSE}};
    EXPECT_NE(runSetupDialog(&script), 0);
    EXPECT_FALSE(platWindowExists());
    EXPECT_TRUE(messages.empty());
}

// Forcing step n must show texts[n - 1], so the array follows the step numbers: step 2 gives the
// fullscreen mode text. Each failure shows exactly one message.
TEST_F(Window, EveryFailingStepHasItsOwnTextAndReleasesEverything) {
    const char* texts[] = {
        "Failed To Register The Window Class.",       "The Requested Fullscreen Mode Is Not Supported",
        "Cant Create Window.",                        "Can't Create A GL Device Context.",
        "Can't Find A Suitable PixelFormat.",         "Can't Set The PixelFormat.",
        "Can't Create A GL Rendering Context.",       "Can't Activate The GL Rendering Context.",
    };
    for (int step = 1; step <= 8; step++) {
        messages.clear();
        platForceWindowStepFailure(step);
        EXPECT_EQ(openWindow("Ombrixal", 640, 480, 32, WINDOW_FULLSCREEN), -1) << step;
        ASSERT_EQ(messages.size(), 1u) << step;
        EXPECT_EQ(messages[0], std::string("ERROR: ") + texts[step - 1]);
        EXPECT_FALSE(platWindowExists());
        EXPECT_EQ(windowState.flags, 0u);
        EXPECT_EQ(windowState.width, 0);
    }
    // And a later try works.
    platForceWindowStepFailure(0);
    // Would fail if a forced failure had left something behind that blocks a new window.
    EXPECT_EQ(openWindow("Ombrixal", 640, 480, 32, WINDOW_FULLSCREEN), 0);
    EXPECT_EQ(closeWindow(nullptr), 0);
    EXPECT_EQ(closeWindow(nullptr), 0);  // twice is harmless
}

TEST_F(Window, MinimiseAndRestoreFollowTheActiveBit) {
    ASSERT_EQ(openWindow("Ombrixal", 640, 480, 32, WINDOW_FULLSCREEN), 0);
    PlatEvent minimise = {PLAT_EVENT_MINIMIZE, 0, 0}, restore = {PLAT_EVENT_RESTORE, 0, 0};
    EXPECT_EQ(windowProc(minimise), 0);
    EXPECT_FALSE(windowState.flags & WINDOW_ACTIVE);
    EXPECT_EQ(windowProc(restore), 0);
    EXPECT_TRUE(windowState.flags & WINDOW_ACTIVE);
    EXPECT_TRUE(messages.empty());
    // Losing the mode on restore closes the window with the message.
    windowProc(minimise);
    // Step 9 lies outside the 1 to 8 of opening: it is the mode change on restore, with the same
    // text as step 2.
    platForceWindowStepFailure(9);
    EXPECT_EQ(windowProc(restore), -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ERROR: The Requested Fullscreen Mode Is Not Supported");
    EXPECT_FALSE(platWindowExists());
    EXPECT_EQ(windowState.flags, 0u);
}

// Given a text, closeWindow serves as a failure exit: its -1 is also what openWindow returns on
// failure. It needs no open window.
TEST_F(Window, CloseWindowWithAMessageShowsItAndReturnsMinusOne) {
    EXPECT_EQ(closeWindow("Cant Create Window."), -1);
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
