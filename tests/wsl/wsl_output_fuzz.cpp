// Every byte sequence decodes, to valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text.hpp"
#include "wsl/wsl_output.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Decodes the raw fuzzer bytes and checks that the result is valid UTF-8, whatever the input's
    // length or content.
    if (!korvane::is_valid_utf8(korvane::decode_wsl_output(bytes))) {
        // Aborting makes the fuzzer record this input as a crash.
        std::abort();
    }
    return 0;
}
