/*
 * Small helpers for the emulator's tools: text turned into UTF-16 little-endian bytes, writes that
 * retry until every byte is out, whole-file reads, and splitting text into lines.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "emulator.hpp"
#include "platform/text.hpp"

namespace korvane::wsl_emulator {

std::string to_utf16le(std::string_view utf8) {
    // utf8_lossy repairs invalid sequences first, so the decoder below need not check continuation
    // bytes or lengths.
    const std::string text = utf8_lossy(utf8);
    std::string out;
    out.reserve(text.size() * 2);
    const auto unit = [&](std::uint32_t value) {
        // Low byte first, which makes the output little-endian.
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8);
    };
    // The text is valid UTF-8 now, so the lead byte alone tells each sequence's length.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 1;
        std::uint32_t code_point = lead;
        // Example: "é" is C3 A9, so the lead C3 gives length 2 and bits 0x03, then (0x03 << 6) |
        // 0x29 = 0xE9.
        if (lead >= 0xF0) {
            length = 4;
            code_point = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            code_point = lead & 0x0F;
        } else if (lead >= 0xC0) {
            length = 2;
            code_point = lead & 0x1F;
        }
        for (std::size_t k = 1; k < length; ++k) {
            code_point = (code_point << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
        }
        i += length;
        // Code points past the 16-bit range become a surrogate pair. Example: U+1F600 minus
        // 0x10000 is 0xF600, giving D83D then DE00.
        if (code_point >= 0x10000) {
            code_point -= 0x10000;
            unit(0xD800 + (code_point >> 10));
            unit(0xDC00 + (code_point & 0x3FF));
        } else {
            unit(code_point);
        }
    }
    return out;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted write is retried; any other error returns false with a prefix
            // possibly already written.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::string> read_whole(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor from leaking into programs this process later starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        // A last line without LF is still kept. A trailing LF adds no empty line, so "a\r\nb\n"
        // gives {"a", "b"}.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace korvane::wsl_emulator
