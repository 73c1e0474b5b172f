# Writes a C++ source that holds files as byte arrays.
# -DOUT=source.cpp -DNAMES="name1;name2" -DFILES="path1;path2"
# Each file becomes `extern const unsigned char NAME[]` and `NAME_size`.
set(code "// Generated at build time from the content folder: do not edit.\n#include <cstddef>\n\n")
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} path)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND code "extern const unsigned char ${name}[] = {\n    ${bytes}\n};\n")
  string(APPEND code "extern const size_t ${name}_size = ${size};\n\n")
endforeach()
file(WRITE ${OUT}.tmp "${code}")
file(RENAME ${OUT}.tmp ${OUT})
