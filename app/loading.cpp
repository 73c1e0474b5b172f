// The loading and shutdown sequences.
#include "base/clock.h"
#include "app/engine.h"
#include "music/music.h"
#include "app/shell.h"
#include "archive/archive.h"
#include "gfx/texture_archive.h"
#include "gfx/font.h"
#include "gfx/glstate.h"
#include "gfx/view.h"
#include "gfx/lights.h"
#include "math/vec.h"
#include "scenes/assets.h"

// Music handles, kept from loadDemo to freeDemo.
static MusicModuleHandle moduleHandle;
static MusicPlayHandle playHandle;


// The loading sequence as steps, so a host that must not block (a browser's
// frame callback) can drive it; loadDemo() is the same steps with the waits
// made here.
static struct {
    Font caption;
    float target;  // the fade's frame schedule
    bool fading;   // the caption is still fading out
    bool done;
} loading;

static const char loadingText[] = "Loading Demo";

void beginLoading() {
    Font& caption = loading.caption;
    caption = Font();

    // Every show draws the same random sequence from here on (scene loads
    // place star fields, updates hop and flicker), however often it runs.
    resetRandom();

    setActiveTexturePack(&TexturePack);
    setActiveObjectPack(&ObjectPack);
    TexturePack.open(OMBRIXAL_TEXTURE_ARCHIVE);

    initFont(caption, TexturePack.getTexture(ASSET_FONT), 5.0f, 5.0f);
    setSpacing(caption, 0.55f, 1.0f);
    setColor(caption, 0.15f, 0.75f, 0.15f, 1.0f);
    setAlign(caption, 1, 1);

    setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    enableTexturing();
    setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    enableBlending();
    beginOrtho(100.0f);
    clearScreen();
    printText(caption, 50.0f, 50.0f, "%s", loadingText);
    swapScreen();

    ObjectPack.open(OMBRIXAL_OBJECT_ARCHIVE, false, nullptr, nullptr);
    for (unsigned i = 0; i < SCENE_COUNT; i++) SceneTable[i].load();

    musicStartup();
    musicInit();
    setAmplification(SOUNDTRACK_GAIN_PERCENT);
    startBackgroundPlay(0);
    moduleHandle = loadModule(OMBRIXAL_SOUNDTRACK);
    playHandle = playModule(moduleHandle, 1);

    // The caption fades out at 0.5 alpha per second, one frame per period.
    // The frames keep to a schedule that starts with the music: a frame
    // that takes longer than a period (the first ones may) is made up by
    // the next, so scene 0 starts where the soundtrack expects it.
    loading.target = timeNow();
    loading.fading = true;
    loading.done = false;
}

LoadingStep loadingStep() {
    Font& caption = loading.caption;
    if (loading.done) return {false, 0.0f};
    if (loading.fading && caption.color.a > 0.0f) {
        loading.target += framePeriod;
        clearScreen();
        printText(caption, 50.0f, 50.0f, "%s", loadingText);
        caption.color.a -= framePeriod / 1000.0f * 0.5f;
        swapScreen();
        return {true, loading.target};
    }
    if (loading.fading) {
        loading.fading = false;
        disableTexturing();
        disableBlending();
        endOrtho();
        return {true, loading.target + (float)LOADING_PAUSE_MS};
    }
    loading.done = true;
    return {false, 0.0f};
}

void loadDemo() {
    beginLoading();
    for (LoadingStep s = loadingStep(); s.running; s = loadingStep()) waitUntil(s.wakeAt);
}

void freeDemo() {
    for (unsigned i = 0; i < SCENE_COUNT; i++) SceneTable[i].unload();
    TexturePack.close();
    ObjectPack.close();
    stopModule(playHandle);
    freeModule(moduleHandle);
    stopBackgroundPlay();
    musicClose();
    moduleHandle = 0;
    playHandle = 0;
}
