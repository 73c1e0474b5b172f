// UNFINISHED SCENES. Until a scene is written, its row runs this stand-in:
// it clears the screen to a colour of its own and finishes after 90 updates
// (three seconds). Each stand-in goes as soon as its scene exists.
#pragma once

struct UnfinishedScene {
    float r, g, b;
    unsigned updates;
};

void unfinishedStart(UnfinishedScene& s);
bool unfinishedUpdate(UnfinishedScene& s);
void unfinishedRender(const UnfinishedScene& s);
