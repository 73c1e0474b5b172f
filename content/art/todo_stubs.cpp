#include "content.h"
#include "dialog_art_gen.h"
void makeGrubnik(ContentSet&) {}
void makeTelephone(ContentSet&) {}
void makeHero(ContentSet&) {}
void makeArena(ContentSet&) {}
bool makePortraits(ContentSet&, const std::string&) { return true; }
GrubnikLayout grubnikLayout() { return GrubnikLayout(); }
void makeDialogBitmaps(const ContentSet&, Bytes&, Bytes&) {}
