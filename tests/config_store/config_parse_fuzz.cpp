// Any bytes at all give a configuration or nothing; a configuration survives a write and a
// read unchanged; whatever follows the value other than white space, zero bytes included,
// makes the text unreadable; and an unknown member is skipped whatever number it holds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config_store/config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto config = korvane::parse_config(text);
    if (korvane::parse_config(std::string(text) + '\0')) {
        std::abort();
    }
    if (!config) {
        return 0;
    }
    if (korvane::parse_config(korvane::serialize_config(*config)) != config) {
        std::abort();
    }
    const std::size_t open = text.find_first_not_of(" \t\r\n");
    if (text[open] == '{') {
        std::string widened(text.substr(0, open + 1));
        widened += R"("x-huge":-1e99999,"x-long":)" + std::string(500, '7') + ",";
        widened += text.substr(open + 1);
        if (korvane::parse_config(widened) != config) {
            std::abort();
        }
    }
    return 0;
}
