// Any bytes at all give a configuration or nothing; a configuration survives a write and a
// read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config_store/config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto config = korvane::parse_config(text)) {
        if (korvane::parse_config(korvane::serialize_config(*config)) != config) {
            std::abort();
        }
    }
    return 0;
}
