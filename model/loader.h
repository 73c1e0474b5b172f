// The three ways into every file loader here (Model, Skeleton, Path), written
// once:
//   load(fileName)                  the entry of activeObjectPack when it is
//                                   set, else the loose file
//   loadFromArchive(fileName, pack) the archive's entry
//   loadFromFile(file, fileName)    a file the caller opened (a disk file, or
//                                   memory through fmemopen; null: it could
//                                   not be opened), read from its start and
//                                   closed here; fileName is for messages
// Each first empties the object. A source that cannot be opened gives -1 and
// one line "<kind>: cannot open archive entry: <name>" (or "cannot open
// file") on stderr; otherwise the result is the reader's.
//
// A loader derives from Loader<itself> and gives it, privately with friend
// access or publicly:
//   static constexpr const char* loaderKind;           // "model", ...
//   void empty();                                      // frees what it holds
//   int readFrom(ByteSource& source, const char* name); // closes the source
#pragma once

#include <cstdio>

#include "archive/archive.h"
#include "model/source.h"

template <typename T>
class Loader {
public:
    int load(const char* fileName) {
        static_cast<T&>(*this).empty();
        if (activeObjectPack) return loadFromArchive(fileName, *activeObjectPack);
        return loadFromFile(std::fopen(fileName, "rb"), fileName);
    }
    int loadFromArchive(const char* fileName, Archive& archive) { return loadVia(fileName, &archive, nullptr); }
    int loadFromFile(FILE* file, const char* fileName) { return loadVia(fileName, nullptr, file); }

private:
    int loadVia(const char* fileName, Archive* archive, FILE* file) {
        T& self = static_cast<T&>(*this);
        self.empty();
        ByteSource source;
        if (openLoadSource(source, T::loaderKind, fileName, archive, file) != 0) return -1;
        return self.readFrom(source, fileName);
    }
};
