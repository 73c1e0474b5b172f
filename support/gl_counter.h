// Counts the calls that reach the drawing table: while a GlCounter lives, the
// table `gl` holds a wrapper of every entry that counts the call and passes
// it on to the entry that was there before, so drawing goes on as it would.
// The table is put back when the counter goes.
#pragma once

#include "gfx/gl.h"

#include <cstddef>

struct GlCounter {
    enum Entry {
#define GL_COUNTER_ENUM(ret, name, function, params) name,
        GL_ENTRY_POINTS(GL_COUNTER_ENUM)
#undef GL_COUNTER_ENUM
        ENTRY_COUNT
    };

    GlCounter();
    ~GlCounter();
    GlCounter(const GlCounter&) = delete;
    GlCounter& operator=(const GlCounter&) = delete;

    // Calls of one entry since the counter started (or was reset).
    unsigned long long operator[](Entry e) const;
    // Calls of every entry together.
    unsigned long long total() const;
    // Calls of Enable, Disable or IsEnabled with this capability.
    unsigned long long switchCalls(GLenum cap) const;
    void reset();
    // The entry's name in the table ("BlendFunc").
    static const char* name(Entry e);

private:
    bool owner = false;  // this counter put its wrappers in the table
};
