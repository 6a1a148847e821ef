#include "updater/update_package.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace korvane {
namespace {

constexpr std::size_t BLOCK = 512;

std::unexpected<std::string> invalid(std::string_view why) {
    return fail(fmt::format("Ungueltiges Update-Paket: {}", why));
}

// A NUL-terminated (or full-width) text field of the header.
std::string_view field(std::string_view header, std::size_t offset, std::size_t size) {
    const std::string_view raw = header.substr(offset, size);
    return raw.substr(0, raw.find('\0'));
}

// An octal number field: digits, optionally surrounded by spaces and ended by NUL.
bool octal(std::string_view header, std::size_t offset, std::size_t size, std::uint64_t& value) {
    std::string_view text = field(header, offset, size);
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 21) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '7') {
            return false;
        }
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

bool checksum_holds(std::string_view header) {
    std::uint64_t stored = 0;
    if (!octal(header, 148, 8, stored)) {
        return false;
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < BLOCK; ++i) {
        // The checksum field itself counts as eight spaces.
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    }
    return sum == stored;
}

// The entry's path: relative, without empty, "." or ".." segments (a leading "./" and a
// trailing "/" are dropped).
Result<std::filesystem::path> entry_path(std::string_view header) {
    std::string name(field(header, 0, 100));
    if (field(header, 257, 6) == "ustar") {
        if (const std::string_view prefix = field(header, 345, 155); !prefix.empty()) {
            name = fmt::format("{}/{}", prefix, name);
        }
    }
    std::string_view rest = name;
    if (rest.starts_with("./")) {
        rest.remove_prefix(2);
    }
    if (rest.ends_with('/')) {
        rest.remove_suffix(1);
    }
    if (rest.empty() || rest.front() == '/') {
        return invalid(fmt::format("Pfad \"{}\" ist nicht relativ", name));
    }
    std::filesystem::path path;
    for (std::string_view segments = rest;;) {
        const std::size_t slash = segments.find('/');
        const std::string_view segment = segments.substr(0, slash);
        if (segment.empty() || segment == "." || segment == "..") {
            return invalid(fmt::format("Pfad \"{}\" ist nicht erlaubt", name));
        }
        path /= std::string(segment);
        if (slash == std::string_view::npos) {
            return path;
        }
        segments.remove_prefix(slash + 1);
    }
}

}  // namespace

Result<std::vector<PackageFile>> read_update_package(std::string_view archive) {
    std::vector<PackageFile> files;
    std::set<std::filesystem::path> seen;
    std::size_t offset = 0;
    for (;;) {
        if (archive.size() < offset + BLOCK) {
            return invalid("das Archiv endet mitten in einem Eintrag");
        }
        const std::string_view header = archive.substr(offset, BLOCK);
        if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; })) {
            break;  // the end-of-archive marker
        }
        if (!checksum_holds(header)) {
            return invalid("Pruefsumme eines Eintrags falsch");
        }
        std::uint64_t size = 0;
        std::uint64_t mode = 0;
        if (!octal(header, 124, 12, size) || !octal(header, 100, 8, mode)) {
            return invalid("Kopf eines Eintrags unlesbar");
        }
        offset += BLOCK;
        if (size > archive.size() - offset) {
            return invalid("das Archiv endet mitten in einem Eintrag");
        }
        const std::string_view content = archive.substr(offset, size);
        offset += (size + BLOCK - 1) / BLOCK * BLOCK;
        const char type = header[156];
        if (type == '5') {
            continue;  // folders are made for the files that need them
        }
        auto path = entry_path(header);
        if (!path) {
            return std::unexpected(std::move(path.error()));
        }
        if (type != '0' && type != '\0') {
            return invalid(fmt::format("\"{}\" ist keine gewoehnliche Datei", path->string()));
        }
        if (!seen.insert(*path).second) {
            return invalid(fmt::format("\"{}\" kommt doppelt vor", path->string()));
        }
        files.push_back(PackageFile{std::move(*path), static_cast<std::uint32_t>(mode & 0777),
                                    std::string(content)});
    }
    if (files.empty()) {
        return invalid("das Archiv ist leer");
    }
    return files;
}

}  // namespace korvane
