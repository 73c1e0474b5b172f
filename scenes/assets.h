// The names of the demo's content: the entries the scenes (and the loading
// screen) take from the texture and object archives, and the textures the
// models' materials name. The content generator writes its entries under
// these names and the tests look them up by them.
#pragma once

// ---- Textures the program takes by name (the texture archive) --------------
constexpr const char ASSET_FONT[] = "font2.tga";       // captions, story, dialogue
constexpr const char ASSET_FONT_BOLD[] = "font3.tga";  // credits and title cards
constexpr const char ASSET_HERO_PORTRAIT[] = "zk.tga";
constexpr const char ASSET_VILLAIN_PORTRAIT[] = "gk.tga";
constexpr const char ASSET_PLASMA[] = "plasma.bmp";    // glow particles
constexpr const char ASSET_STAR[] = "star.bmp";        // star fields
constexpr const char ASSET_TUNNEL[] = "tunnel3.bmp";   // the tube of scene 2

// ---- Textures the models' materials name -----------------------------------
constexpr const char ASSET_EARTH_MAP[] = "earth.bmp";
constexpr const char ASSET_LAND_MID_MAP[] = "landmid.bmp";
constexpr const char ASSET_LAND_FAR_MAP[] = "landfar.bmp";
constexpr const char ASSET_LAND_CLOSE_MAP[] = "landc%03d.bmp";  // printf pattern: the close map's number
constexpr const char ASSET_GRUBNIK_SKIN[] = "grubnik.bmp";
constexpr const char ASSET_HERO_FACE[] = "herohead.bmp";
constexpr const char ASSET_BOOTH[] = "booth.bmp";
constexpr const char ASSET_BOOTH_SIGN[] = "boothsign.bmp";
constexpr const char ASSET_ARENA_FLOOR[] = "arenafloor.bmp";
constexpr const char ASSET_ARENA_WALL[] = "arenawall.bmp";
constexpr const char ASSET_ARENA_ROCK[] = "arenarock.bmp";

// ---- Models, skeletons and paths (the object archive) ----------------------
constexpr const char ASSET_EARTH[] = "earth.glo";          // scene 0
constexpr const char ASSET_LAND[] = "land.glo";            // scenes 1 and 3
constexpr const char ASSET_LAND_PATH[] = "land.pth";       // track 0 the camera, 1 the grubnik
constexpr const char ASSET_GRUBNIK[] = "grubnik.glo";      // scenes 1 and 4
constexpr const char ASSET_GRUBNIK_BONES[] = "grubnik.bone";
constexpr const char ASSET_TELEPHONE[] = "telephone.glo";  // scenes 2 and 3
constexpr const char ASSET_HERO[] = "legogubbe.glo";       // scenes 3 and 4
constexpr const char ASSET_ARENA[] = "arena.glo";          // scene 4
constexpr const char ASSET_ARENA_PATH[] = "path2.pth";     // track 0 the approach, 1 the turn
