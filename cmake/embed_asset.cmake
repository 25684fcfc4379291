# Script mode: turns one file into a C++ source that defines its bytes as a constant array.
#   cmake -DINPUT=<file or empty> -DOUTPUT=<source> -DSYMBOL=<identifier> -DNAME=<asset name> -P embed_asset.cmake
# A missing or empty INPUT gives an empty asset. The output is rewritten only when its text
# changes, so unchanged assets are not recompiled.
if(NOT OUTPUT OR NOT SYMBOL)
  message(FATAL_ERROR "embed_asset: OUTPUT and SYMBOL are required")
endif()

set(hex "")
if(INPUT AND EXISTS "${INPUT}")
  file(READ "${INPUT}" hex HEX)
endif()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")

# Sixteen bytes per line keeps the generated source readable and the lines short.
string(REPEAT "[0-9a-f][0-9a-f]" 16 row)
string(REGEX REPLACE "(${row})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
if(size EQUAL 0)
  # A zero-length array is not valid C++; the size below still says 0.
  set(bytes "0x00")
endif()

set(text "// Generated from the embedded asset \"${NAME}\". Do not edit.
#include <cstddef>

namespace kv::pages::blob {
extern const unsigned char ${SYMBOL}[];
extern const std::size_t ${SYMBOL}_size;
alignas(16) const unsigned char ${SYMBOL}[] = {
${bytes}
};
const std::size_t ${SYMBOL}_size = ${size};
}  // namespace kv::pages::blob
")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
