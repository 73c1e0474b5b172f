/*
 * Both functions leave their arguments untouched, and makePortraits reports success.
 */
#include "content.h"
#include "dialog_art_gen.h"
bool makePortraits(ContentSet&, const std::string&) { return true; }
void makeDialogBitmaps(const ContentSet&, Bytes&, Bytes&) {}
