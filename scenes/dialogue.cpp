// Title cards and dialogue lines of scene 4 (rules in scenes/dialogue.h).
#include "scenes/assets.h"
#include "scenes/dialogue.h"

#include "gfx/gl.h"

#include <cstring>

#include "base/clock.h"
#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "gfx/glstate.h"
#include "scenes/glow_print.h"
#include "scenes/shared_objects.h"

// Two small animations share this overlay: title cards that slide by a decaying step, and a
// dialogue line that types itself out, holds and fades. State sits in the globals below; the step
// functions change it and the draw functions read it, so drawing does not advance either
// animation. setupDialogueArt must run before drawing, since it fills in the fonts and portraits.
// startLine arms a line, and advanceDialogue carries it along until it clears itself.
const char dialogueLine1[256] = "Your time has come evil one.";
const char dialogueLine2[256] = "EAT ... EAT ... EAT";
const char dialogueLine3[256] = "I will destroy you with my\nultimate ninja skillz";
const char dialogueLine4[256] = "Remember those who not fight\nmight be the strongest!";

DialogueArt dialogueArt;
TitleCards titleCards;
DialogueState dialogue;

namespace {

// After a line feed the timer climbs from -150 past 150, so that pause lasts about 300 ms, twice
// the opening delay.
const float TYPE_DELAY = 150.0f;  // ms before the first character; -TYPE_DELAY after a line feed
const float HOLD_START = 2.5f;
const float HOLD_STEP = 0.05f;
const float TITLE_SPREAD = 5.0f;  // halo jitter of the title names

// A portrait quad from left to right and bottom to top, the image upright.
void drawPortrait(uint32_t texture, float left, float right, float bottom, float top, float alpha) {
    bindTexture(texture);
    gl.Color4f(1.0f, 1.0f, 1.0f, alpha);
    // In this order both triangles wind counter-clockwise, GL's default front face, so back-face
    // culling keeps them.
    gl.Begin(GL_TRIANGLE_STRIP);
    gl.TexCoord2f(1.0f, 1.0f);
    gl.Vertex2f(right, top);
    gl.TexCoord2f(0.0f, 1.0f);
    gl.Vertex2f(left, top);
    gl.TexCoord2f(1.0f, 0.0f);
    gl.Vertex2f(right, bottom);
    gl.TexCoord2f(0.0f, 0.0f);
    gl.Vertex2f(left, bottom);
    gl.End();
}

// A title portrait, 9 wide and 12 high, centred on (cx, cy).
void drawTitlePortrait(uint32_t texture, float cx, float cy, float alpha) {
    drawPortrait(texture, cx - 4.5f, cx + 4.5f, cy - 6.0f, cy + 6.0f, alpha);
}

}  // namespace

void setupDialogueArt() {
    initLineFont(dialogueArt.dialogueFont);

    Font& t = dialogueArt.titleFont;
    initFont(t, TexturePack.getTexture(ASSET_FONT_BOLD), 4.8f, 6.4f);
    setSpacing(t, 0.6f, 1.0f);
    t.cellWidth = 7.5f;
    t.cellHeight = 10.0f;
    setAlign(t, 1, 1);

    dialogueArt.heroPortrait = TexturePack.getTexture(ASSET_HERO_PORTRAIT);
    dialogueArt.villainPortrait = TexturePack.getTexture(ASSET_VILLAIN_PORTRAIT);
}

// The cards move by equal amounts, so they stay in step. The fade shrinks by 1/75 after each move,
// which limits the total travel to 75 times its starting value: 2 would approach 150 units.
void titleStep(float& titleFade) {
    titleCards.hero.x += titleFade;
    titleCards.versus.y += titleFade;
    titleCards.villain.x -= titleFade;
    titleFade -= titleFade / 75.0f;
}

void drawTitleCards(float a) { drawTitleCards(titleCards, a); }

void drawTitleCards(const TitleCards& c, float a) {
    // The portraits ride at the versus card's height, mirrored: they come in
    // from above while the card rises from below.
    float cy = 100.0f - c.versus.y;
    setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With the names at x = 50 the portraits centre on 25 and 75, clear of the versus card.
    drawTitlePortrait(dialogueArt.heroPortrait, c.hero.x - 25.0f, cy, a);
    drawTitlePortrait(dialogueArt.villainPortrait, c.villain.x + 25.0f, cy, a);
    setBlendFunc(GL_SRC_ALPHA, GL_ONE);

    Font& f = dialogueArt.titleFont;
    glowPrint(f, c.hero.x, c.hero.y, c.heroText, a, TITLE_SPREAD, 0.0f, 0.25f, 0.75f, 0.2f, 1.0f, 0.5f);
    glowPrint(f, c.versus.x, c.versus.y, c.versusText, a, TITLE_SPREAD, 0.0f, 0.75f, 0.25f, 0.2f, 0.5f, 1.0f);
    glowPrint(f, c.villain.x, c.villain.y, c.villainText, a, TITLE_SPREAD, 0.0f, 0.25f, 0.75f, 0.2f, 1.0f, 0.5f);
}

// Keeps the pointer, not a copy, so the text must outlive the line. It may hold at most 255
// characters, or typing would overrun the buffer.
void startLine(const char* text, uint32_t portrait, float x, float y) {
    dialogue.buffer[0] = '\0';
    dialogue.source = text;
    dialogue.position = Vec2(x, y);
    dialogue.portrait = portrait;
    dialogue.typeTimer = 0.0f;
    dialogue.hold = HOLD_START;
}

void clearDialogue() {
    dialogue.buffer[0] = '\0';
    dialogue.source = nullptr;
    dialogue.position = Vec2(0.0f);
    dialogue.portrait = 0;
    dialogue.typeTimer = 0.0f;
    dialogue.hold = HOLD_START;
}

// The length of the typed text doubles as the index of the next character, so the buffer must stay
// terminated. The timer is not reset after an ordinary character, hence one per call.
bool advanceDialogue() {
    if (!dialogue.source) return false;
    if (dialogue.typeTimer > TYPE_DELAY) {
        size_t n = std::strlen(dialogue.buffer);
        char c = dialogue.source[n];
        if (c != '\0') {
            dialogue.buffer[n] = c;
            dialogue.buffer[n + 1] = '\0';
            if (c == '\n') dialogue.typeTimer = -TYPE_DELAY;
        } else {
            // From 2.5 this takes about 30 calls at full opacity, then about 20 fading.
            dialogue.hold -= HOLD_STEP;
            if (dialogue.hold < 0.0f) {
                clearDialogue();
                return true;
            }
        }
    } else {
        dialogue.typeTimer += framePeriod;
    }
    return false;
}

void drawDialogue() { drawDialogue(dialogue); }

// The parameter hides the global of the same name, so everything here comes from the state passed
// in.
void drawDialogue(const DialogueState& dialogue) {
    if (!dialogue.source) return;
    float x = dialogue.position.x, y = dialogue.position.y;
    setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The portrait is 9 wide and 12 high, its left edge at x, centred on y.
    drawPortrait(dialogue.portrait, x, x + 9.0f, y - 6.0f, y + 6.0f, dialogue.hold);
    Font& f = dialogueArt.dialogueFont;
    f.color.a = dialogue.hold;
    // Text starts one unit right of the portrait, whose right edge is x + 9.
    printText(f, x + 10.0f, y + 3.0f, "%s", dialogue.buffer);
    setBlendFunc(GL_SRC_ALPHA, GL_ONE);
}
