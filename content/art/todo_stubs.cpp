#include "content.h"
#include "dialog_art_gen.h"
void makeLand(ContentSet&) {}
void makeGrubnik(ContentSet&) {}
void makeTelephone(ContentSet&) {}
void makeHero(ContentSet&) {}
void makeArena(ContentSet&) {}
bool makePortraits(ContentSet&, const std::string&) { return true; }
GrubnikLayout grubnikLayout() { return GrubnikLayout(); }
float landHeight(float, float) { return 0; }
void makeDialogBitmaps(const ContentSet&, Bytes&, Bytes&) {}
