// Scene 4's title cards and dialogue lines: the cards' slide, the typing and
// hold counts of the four lines, and where the overlay draws its portraits.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/engine.h"
#include "base/clock.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "gfx/texture.h"
#include "scenes/dialogue.h"
#include "support/gl_context.h"

namespace {

struct FreshOverlay {
    FreshOverlay() {
        setFrameRate(UPDATES_PER_SECOND);
        titleCards = TitleCards();
        clearDialogue();
    }
};

}  // namespace

TEST(TitleCards, StartWithTheirTextsOutsideTheScreen) {
    FreshOverlay fresh;
    EXPECT_STREQ(titleCards.heroText, "Zanthor");
    EXPECT_STREQ(titleCards.versusText, "V.S.");
    EXPECT_STREQ(titleCards.villainText, "Evil Grubnik");
    EXPECT_EQ(titleCards.hero.x, -50.0f);
    EXPECT_EQ(titleCards.versus.y, -50.0f);
    EXPECT_EQ(titleCards.villain.x, 150.0f);
}

TEST(TitleCards, SlideTogetherAndMeetAfter82Steps) {
    FreshOverlay fresh;
    float fade = 2.0f;
    int firstVisible = 0, passed = 0;
    for (int step = 1; step <= 200 && !passed; step++) {
        titleStep(fade);
        if (!firstVisible && fade < 1.0f) firstVisible = step;
        if (titleCards.versus.y > 50.0f) passed = step;
    }
    EXPECT_EQ(firstVisible, 52);  // drawn with alpha 1 - fade from here on
    ASSERT_EQ(passed, 82);
    EXPECT_NEAR(titleCards.versus.y, 50.10f, 0.005f);
    EXPECT_NEAR(titleCards.hero.x, 50.10f, 0.005f);
    EXPECT_NEAR(titleCards.villain.x, 49.90f, 0.005f);
    // Only the moving coordinate of each card changes.
    EXPECT_EQ(titleCards.hero.y, 70.0f);
    EXPECT_EQ(titleCards.versus.x, 50.0f);
    EXPECT_EQ(titleCards.villain.y, 30.0f);
    // The fade decays by 74/75 per step.
    float expected = 2.0f;
    for (int i = 0; i < 82; i++) expected -= expected / 75.0f;
    EXPECT_EQ(fade, expected);
}

TEST(Dialogue, LinesTypeHoldAndFinishOnTheirCounts) {
    struct Case {
        const char* text;
        float hold;
        int complete;  // the call on which the whole line is typed
        int finished;  // the call that reports it finished
    } cases[] = {
        {dialogueLine1, 2.5f, 33, 84},
        {dialogueLine2, 2.5f, 24, 75},
        {dialogueLine3, 2.5f, 63, 114},
        {dialogueLine4, 5.0f, 67, 167},
    };
    EXPECT_STREQ(dialogueLine1, "Your time has come evil one.");
    EXPECT_STREQ(dialogueLine2, "EAT ... EAT ... EAT");
    EXPECT_STREQ(dialogueLine3, "I will destroy you with my\nultimate ninja skillz");
    EXPECT_STREQ(dialogueLine4, "Remember those who not fight\nmight be the strongest!");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FreshOverlay fresh;
        startLine(c.text, 7, 10.0f, 75.0f);
        EXPECT_EQ(dialogue.hold, 2.5f);
        dialogue.hold = c.hold;
        int complete = 0, finished = 0, firstChar = 0;
        float lastHold = c.hold;
        for (int call = 1; call <= 400 && !finished; call++) {
            bool done = advanceDialogue();
            if (done) {
                finished = call;
                break;
            }
            if (!firstChar && dialogue.buffer[0]) firstChar = call;
            if (!complete && std::strcmp(dialogue.buffer, c.text) == 0) complete = call;
            // The hold stays until the line is complete, then falls by 0.05 per call.
            if (complete && call > complete) {
                EXPECT_FLOAT_EQ(dialogue.hold, lastHold - 0.05f);
            } else {
                EXPECT_EQ(dialogue.hold, c.hold);
            }
            lastHold = dialogue.hold;
        }
        EXPECT_EQ(firstChar, 6);
        EXPECT_EQ(complete, c.complete);
        EXPECT_EQ(finished, c.finished);
        // Finishing clears the line.
        EXPECT_EQ(dialogue.source, nullptr);
        EXPECT_EQ(dialogue.buffer[0], '\0');
        EXPECT_EQ(dialogue.portrait, 0u);
        EXPECT_EQ(dialogue.hold, 2.5f);
        EXPECT_EQ(dialogue.position.x, 0.0f);
        EXPECT_EQ(dialogue.position.y, 0.0f);
    }
}

TEST(Dialogue, PausesAfterALineFeed) {
    FreshOverlay fresh;
    startLine(dialogueLine3, 0, 10.0f, 75.0f);
    std::vector<size_t> lengths;
    for (int call = 1; call <= 70; call++) {
        advanceDialogue();
        lengths.push_back(std::strlen(dialogue.buffer));
    }
    // "I will destroy you with my\n" is 27 characters: typed on calls 6..32;
    // the next character comes on the 11th call after the line feed.
    EXPECT_EQ(lengths[31], 27u);
    for (int call = 33; call <= 42; call++) EXPECT_EQ(lengths[call - 1], 27u) << "call " << call;
    EXPECT_EQ(lengths[42], 28u);
}

TEST(Dialogue, AdvanceWithoutALineDoesNothing) {
    FreshOverlay fresh;
    for (int i = 0; i < 300; i++) EXPECT_FALSE(advanceDialogue());
    EXPECT_EQ(dialogue.typeTimer, 0.0f);
    EXPECT_EQ(dialogue.hold, 2.5f);
    EXPECT_EQ(dialogue.buffer[0], '\0');
}

TEST(Dialogue, StartLineRestartsTypingAndKeepsThePlace) {
    FreshOverlay fresh;
    startLine(dialogueLine1, 3, 10.0f, 25.0f);
    for (int i = 0; i < 40; i++) advanceDialogue();
    startLine(dialogueLine2, 9, 10.0f, 75.0f);
    EXPECT_EQ(dialogue.source, dialogueLine2);
    EXPECT_EQ(dialogue.buffer[0], '\0');
    EXPECT_EQ(dialogue.typeTimer, 0.0f);
    EXPECT_EQ(dialogue.hold, 2.5f);
    EXPECT_EQ(dialogue.portrait, 9u);
    EXPECT_EQ(dialogue.position.x, 10.0f);
    EXPECT_EQ(dialogue.position.y, 75.0f);
}

// Drawing: a white portrait texture, a transparent font, a 200x200 view, so
// one overlay unit is two pixels.
class OverlayDrawing : public ::testing::Test {
protected:
    enum { VIEW = 200 };
    void SetUp() override {
        ASSERT_TRUE(openTestGLContext(VIEW, VIEW)) << "no GL context";
        initGL();
        setFrameRate(UPDATES_PER_SECOND);
        titleCards = TitleCards();
        clearDialogue();
        unsigned char white[4 * 4], clear[4 * 4];
        std::memset(white, 255, sizeof white);
        std::memset(clear, 0, sizeof clear);
        createTexture(portrait, white, 2, 2, 32);
        createTexture(glyphs, clear, 2, 2, 32);
        initFont(dialogueArt.dialogueFont, glyphs, 4.0f, 4.6f);
        initFont(dialogueArt.titleFont, glyphs, 7.5f, 10.0f);
        setAlign(dialogueArt.titleFont, 1, 1);
        dialogueArt.heroPortrait = portrait;
        dialogueArt.villainPortrait = portrait;
        enableTexturing();
        enableBlending();
        gl.ClearColor(0, 0, 0, 0);
        clearScreen();
        beginOrtho(100.0f);
    }
    void TearDown() override {
        endOrtho();
        disableBlending();
        disableTexturing();
        deleteTexture(portrait);
        deleteTexture(glyphs);
    }
    // Overlay units to the red channel of the pixel there.
    int redAt(float x, float y) {
        unsigned char rgba[4];
        readTestPixels((int)(x * VIEW / 100.0f), (int)(y * VIEW / 100.0f), 1, 1, rgba);
        return rgba[0];
    }
    GLint blendDst() {
        GLint dst = 0;
        gl.GetIntegerv(GL_BLEND_DST, &dst);
        return dst;
    }
    uint32_t portrait = 0, glyphs = 0;
};

TEST_F(OverlayDrawing, DialoguePortraitSitsRightOfThePositionAndCentredOnIt) {
    startLine(dialogueLine1, portrait, 10.0f, 25.0f);
    drawDialogue();
    gl.Finish();
    EXPECT_GT(redAt(14.5f, 25.0f), 250);  // inside 10..19 by 19..31
    EXPECT_GT(redAt(10.5f, 30.5f), 250);
    EXPECT_EQ(redAt(9.0f, 25.0f), 0);
    EXPECT_EQ(redAt(20.0f, 25.0f), 0);
    EXPECT_EQ(redAt(14.5f, 32.0f), 0);
    EXPECT_EQ(redAt(14.5f, 18.0f), 0);
    EXPECT_EQ(blendDst(), GL_ONE);  // left additive, as the scene draws on
}

TEST_F(OverlayDrawing, FadingLineDrawsItsPortraitWithTheHold) {
    startLine(dialogueLine2, portrait, 10.0f, 75.0f);
    dialogue.hold = 0.5f;
    drawDialogue();
    gl.Finish();
    EXPECT_NEAR(redAt(14.5f, 75.0f), 128, 2);
}

TEST_F(OverlayDrawing, NoLineDrawsNothing) {
    drawDialogue();
    gl.Finish();
    EXPECT_EQ(redAt(14.5f, 25.0f), 0);
    EXPECT_EQ(redAt(14.5f, 75.0f), 0);
}

TEST_F(OverlayDrawing, TitlePortraitsMeetBesideTheNames) {
    float fade = 2.0f;
    for (int i = 0; i < 82; i++) titleStep(fade);
    drawTitleCards(1.0f);
    gl.Finish();
    // Centred on (25.10, 49.90) and (74.90, 49.90), 9 by 12.
    EXPECT_GT(redAt(25.1f, 49.9f), 250);
    EXPECT_GT(redAt(74.9f, 49.9f), 250);
    EXPECT_GT(redAt(21.0f, 55.5f), 250);
    EXPECT_EQ(redAt(25.1f, 57.0f), 0);
    EXPECT_EQ(redAt(25.1f, 43.0f), 0);
    EXPECT_EQ(redAt(20.0f, 49.9f), 0);
    EXPECT_EQ(blendDst(), GL_ONE);
}

TEST_F(OverlayDrawing, TitlePortraitsRideMirroredToTheVersusCard) {
    // At the start the versus card is at y = -50: the portraits are above
    // the screen (y = 150) and nothing of them shows.
    drawTitleCards(1.0f);
    gl.Finish();
    std::vector<unsigned char> rgba(VIEW * VIEW * 4);
    readTestPixels(0, 0, VIEW, VIEW, rgba.data());
    int lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) lit += rgba[i] != 0;
    EXPECT_EQ(lit, 0);
}
