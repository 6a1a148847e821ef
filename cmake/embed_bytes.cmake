# cmake -DIN=file -DOUT=file.cpp -DNAME=SYMBOL -DHEADER=path.hpp -P embed_bytes.cmake
# Writes OUT, defining `const std::span<const std::uint8_t> SYMBOL` (namespace korvane) with
# the bytes of IN; HEADER declares it.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.
#include \"${HEADER}\"

#include <array>

namespace korvane {
namespace {
const std::array<std::uint8_t, ${size}> bytes{
    ${bytes}
};
}  // namespace

extern const std::span<const std::uint8_t> ${NAME}(bytes);

}  // namespace korvane
")
