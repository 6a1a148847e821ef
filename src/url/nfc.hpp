#pragma once
// Unicode Normalization Form C: canonical decomposition, canonical ordering, then canonical
// composition (with the composition exclusions and Hangul's algorithmic syllables).

#include <string>
#include <string_view>

namespace korvane::url {

// Replaces the text with its NFC form.
void to_nfc(std::u32string& text);

bool is_nfc(std::u32string_view text);

}  // namespace korvane::url
