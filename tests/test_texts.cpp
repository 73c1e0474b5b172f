// The production's texts, whole: scene 0's caption, scene 1's credits pages
// and story, scene 3's introduction, scene 4's title cards and dialogue
// lines. Each is compared character for character with the text the show
// prints, written out here once more.
#include <gtest/gtest.h>

#include <string>

#include "scenes/dialogue.h"
#include "scenes/scene3_hero.h"
#include "scenes/scene_state.h"

namespace {

TEST(Texts, EveryPrintedTextIsExact) {
    const TitleCards cards;
    const Scene1State& s1 = scene1State();
    struct Case {
        const char* what;
        std::string actual;
        const char* expected;
    } cases[] = {
        {"scene 0 caption", scene0State().captionSource, "Planet Earth\nYear 2034"},
        {"credits page 0", s1.credits[0], "Released at Corvalle 2000"},
        {"credits page 1", s1.credits[1], "-The Attack of the mutant grubnik-\n\nstarring:  Zanthor"},
        {"credits page 2", s1.credits[2], "coded by:  Pelmorn"},
        {"credits page 3", s1.credits[3], "soundtrack:  Drevik - Tarvo"},
        {"credits page 4", s1.credits[4], "enjoy the show =)"},
        {"story", s1.storySource,
         "A large evil mutant grubnik\nfrom mars has landed on earth\nand now it wants to eat up the\n"
         "whole planet.\n\nThere is only one man who has\nthe power to stop it..."},
        {"scene 3 introduction", scene3Intro, "The legendary ninja master\nZanthor has come to save\nthe world."},
        {"title card hero", cards.heroText, "Zanthor"},
        {"title card versus", cards.versusText, "V.S."},
        {"title card villain", cards.villainText, "Evil Grubnik"},
        {"dialogue line 1", dialogueLine1, "Your time has come evil one."},
        {"dialogue line 2", dialogueLine2, "EAT ... EAT ... EAT"},
        {"dialogue line 3", dialogueLine3, "I will destroy you with my\nultimate ninja skillz"},
        {"dialogue line 4", dialogueLine4, "Remember those who not fight\nmight be the strongest!"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

}  // namespace
