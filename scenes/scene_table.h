// The scene callback contract and the table of the five scenes, row i
// being scene i. The shell (app/) runs them; nothing here knows the shell.
#pragma once

struct SceneEntry {
    void (*load)();     // once, scenes 0..4 in order, inside loadDemo
    void (*unload)();   // once, scenes 0..4 in order, inside freeDemo
    void (*start)();    // once, when the scene becomes current
    bool (*update)();   // one framePeriod of scene time; true when finished
    void (*render)();   // one frame, clear to swap
};

enum { SCENE_COUNT = 5 };

// Declared without a size: its definition's rows give it one, and a table
// with a row too few or too many does not compile.
extern const SceneEntry SceneTable[];
