// The 2D overlay of scene 4: the title cards that open it ("Zanthor", "V.S.",
// "Evil Grubnik" with the two portraits) and the dialogue lines the hero and
// the grubnik exchange, each typed out beside the speaker's portrait, held,
// then faded.
//
// Coordinates are overlay units, 0..100 on both axes with the origin at the
// bottom left (beginOrtho(100)); the draw functions expect to be called inside
// that overlay with texturing and blending on. Scene 4's update drives both:
// titleStep once per update of its first phase, advanceDialogue once per
// update while it waits for a line. Timing follows framePeriod (base/clock.h).
//
// Texts are printed through printText as "%s" arguments, never as formats.
// The fonts and portraits are textures of the texture archive (not owned).
#pragma once

#include <cstdint>

#include "gfx/font.h"
#include "math/vec.h"

// The four lines, in the order they are spoken.
extern const char dialogueLine1[256];  // hero, at (10, 25)
extern const char dialogueLine2[256];  // grubnik, at (10, 75)
extern const char dialogueLine3[256];  // hero, at (10, 75)
extern const char dialogueLine4[256];  // hero, at (10, 75), held twice as long

// Fonts and portraits, set up by scene 4's start (setupDialogueArt).
struct DialogueArt {
    Font dialogueFont;         // ASSET_FONT, left and top aligned, white
    Font titleFont;            // ASSET_FONT_BOLD, centred both ways
    uint32_t heroPortrait;     // ASSET_HERO_PORTRAIT
    uint32_t villainPortrait;  // ASSET_VILLAIN_PORTRAIT
};

// The three title cards. They slide towards the centre while the title fade
// decays (titleStep) and meet there: the versus card passes y = 50 after 82
// steps, with the names at x = 50.10 and 49.90.
struct TitleCards {
    char heroText[32] = "Zanthor";
    char versusText[32] = "V.S.";
    char villainText[32] = "Evil Grubnik";
    Vec2 hero = Vec2(-50.0f, 70.0f);
    Vec2 versus = Vec2(50.0f, -50.0f);
    Vec2 villain = Vec2(150.0f, 30.0f);
};

// The line being spoken. hold is the opacity of the typed line and its
// portrait; above 1 it stays opaque (GL clamps), and it counts down by 0.05
// per call once the line is complete; below 0 the line is finished.
struct DialogueState {
    char buffer[256] = {0};          // the part of the line typed so far
    const char* source = nullptr;    // null: no line active
    float typeTimer = 0.0f;          // milliseconds
    Vec2 position = Vec2(0.0f);      // where the portrait is drawn
    uint32_t portrait = 0;           // speaker's portrait texture
    float hold = 2.5f;
};

extern DialogueArt dialogueArt;
extern TitleCards titleCards;
extern DialogueState dialogue;

// Fonts and portraits from the texture archive (TexturePack).
void setupDialogueArt();

// One step of the cards' slide: hero x += fade, versus y += fade, villain
// x -= fade, then fade -= fade / 75.
void titleStep(float& titleFade);
// Portraits first, then the three names as glowing prints, all with alpha a.
void drawTitleCards(float alpha);
void drawTitleCards(const TitleCards& cards, float alpha);  // cards as given

// Makes a line the active one (typing starts afresh, hold 2.5).
void startLine(const char* text, uint32_t portrait, float x, float y);
void clearDialogue();
// Types the active line one character per call once the timer has passed
// 150 ms (a line feed sets it back to -150), then counts the hold down.
// True on the call that finishes the line (which clears it); false otherwise,
// and always false with no active line.
bool advanceDialogue();
// The portrait and the typed part of the active line; nothing without one.
void drawDialogue();
void drawDialogue(const DialogueState& line);  // the line as given

