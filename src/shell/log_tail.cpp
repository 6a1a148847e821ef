#include "shell/log_tail.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/text.hpp"

namespace korvane {
namespace {

// The log is mostly ASCII: checking eight bytes at a time keeps a 5 MiB log well inside the
// local page's poll, and only lines with other bytes go through the full check.
bool is_utf8_line(std::string_view line) {
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        std::uint64_t block = 0;
        std::memcpy(&block, line.data() + i, 8);
        if ((block & HIGH_BITS) != 0) {
            return is_valid_utf8(line.substr(i));
        }
    }
    return is_valid_utf8(line.substr(i));
}

// The last LOG_TAIL_LINES lines seen; the slots' strings are reused, so a long log costs no
// allocation per line.
class LineRing {
  public:
    // Takes the line's content and leaves `line` empty.
    void push(std::string& line) {
        slots_[count_ % LOG_TAIL_LINES].swap(line);
        line.clear();
        ++count_;
    }

    std::vector<std::string> in_order() && {
        std::vector<std::string> lines;
        const std::size_t kept = std::min(count_, LOG_TAIL_LINES);
        lines.reserve(kept);
        for (std::size_t i = count_ - kept; i < count_; ++i) {
            lines.push_back(std::move(slots_[i % LOG_TAIL_LINES]));
        }
        return lines;
    }

  private:
    std::array<std::string, LOG_TAIL_LINES> slots_;
    std::size_t count_ = 0;
};

}  // namespace

std::vector<std::string> read_log_tail(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return {};
    }
    LineRing ring;
    std::string line;
    std::array<char, LOG_TAIL_BUFFER_BYTES> buffer{};
    while (true) {
        file.read(buffer.data(), buffer.size());
        if (file.bad()) {
            return std::move(ring).in_order();
        }
        const auto got = static_cast<std::size_t>(file.gcount());
        if (got == 0) {
            break;
        }
        std::string_view rest(buffer.data(), got);
        for (std::size_t end = rest.find('\n'); end != std::string_view::npos;
             end = rest.find('\n')) {
            line.append(rest.substr(0, end));
            rest.remove_prefix(end + 1);
            if (line.ends_with('\r')) {
                line.pop_back();
            }
            if (!is_utf8_line(line)) {
                return std::move(ring).in_order();
            }
            ring.push(line);
        }
        line.append(rest);
    }
    if (!line.empty() && is_utf8_line(line)) {
        ring.push(line);
    }
    return std::move(ring).in_order();
}

}  // namespace korvane
