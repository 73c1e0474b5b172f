// Whole-file reading and writing for the tests, and the temporary folder a
// test program keeps its files in. No test framework here: callers check the
// results with their own assertions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every byte of the file; empty when it cannot be read.
std::vector<uint8_t> readFile(const std::string& path);

// Replaces the file with these bytes. False when it cannot be created or the
// bytes cannot all be written.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A private folder <prefix>_XXXXXX under $TMPDIR (else /tmp), made on the
// first call with this prefix; later calls return the same folder. It stays
// after the program ends. When no folder can be made, the program ends with
// the reason on standard error.
std::string testTempDir(const char* prefix);
