// Tests that need the generated content (the build's content folder, made by
// make build). Run by hand, a test whose content is missing skips with the
// reason; run by CTest, which sets OMBRIXAL_REQUIRE_CONTENT for every test,
// it fails instead, so a missing or partial content folder never passes the
// suite untested.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

inline bool contentRequired() {
    const char* v = getenv("OMBRIXAL_REQUIRE_CONTENT");
    return v && *v && *v != '0';
}

// In a test body or SetUp: skips (by hand) or fails (under CTest) with WHAT,
// the part of the content that is missing.
#define SKIP_WITHOUT_CONTENT(what)                                                                 \
    do {                                                                                           \
        if (contentRequired()) FAIL() << what << " (this run requires the generated content)";    \
        GTEST_SKIP() << what << " (set OMBRIXAL_REQUIRE_CONTENT=1 to make this a failure)";        \
    } while (0)
