#pragma once
// What wsl.exe and other Windows tools print comes as UTF-16 little-endian or as UTF-8.

#include <string>
#include <string_view>

namespace korvane {

// Tells the two encodings apart (byte-order mark, or a zero high byte among the first eight
// units of an even-length text) and decodes; never fails.
std::string decode_wsl_output(std::string_view bytes);

}  // namespace korvane
