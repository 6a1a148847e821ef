#include "config_store/string_record.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/text.hpp"

namespace korvane {
namespace {

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads JSON text (RFC 8259) byte by byte up to its very end. General-purpose parsers stop at
// a zero byte, as if the text ended there, and refuse numbers that do not fit a double; a
// stored file with a zero-filled tail must be unreadable, and a member the record skips may
// hold any valid number, so numbers are checked by their grammar only and never converted.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skip_space() {
        while (pos_ < text_.size() && is_json_space(text_[pos_])) {
            ++pos_;
        }
    }

    bool at_end() const { return pos_ == text_.size(); }

    bool next_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    bool consume(char c) {
        if (!next_is(c)) {
            return false;
        }
        ++pos_;
        return true;
    }

    // Consumes `null`.
    bool null() { return word("null"); }

    // Consumes a string and gives its decoded text.
    std::optional<std::string> string() {
        if (!consume('"')) {
            return std::nullopt;
        }
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;  // control characters must be escaped
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (!escape(out)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Consumes one value of any kind. Nesting is counted on the heap, so deep input cannot
    // exhaust the stack.
    bool skip_value() {
        std::vector<char> open;  // the closing bracket of every container entered
        for (;;) {
            skip_space();
            if (consume('{')) {
                skip_space();
                if (!consume('}')) {
                    open.push_back('}');
                    if (!member_name()) {
                        return false;
                    }
                    continue;
                }
            } else if (consume('[')) {
                skip_space();
                if (!consume(']')) {
                    open.push_back(']');
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // A value has ended: close containers until one goes on with a comma.
            for (;;) {
                if (open.empty()) {
                    return true;
                }
                skip_space();
                if (consume(open.back())) {
                    open.pop_back();
                    continue;
                }
                if (!consume(',')) {
                    return false;
                }
                if (open.back() == '}' && !member_name()) {
                    return false;
                }
                break;
            }
        }
    }

    // Consumes a member's name and its colon, with the white space around them.
    std::optional<std::string> member_name() {
        skip_space();
        auto name = string();
        skip_space();
        if (!name || !consume(':')) {
            return std::nullopt;
        }
        return name;
    }

  private:
    bool word(std::string_view expected) {
        if (text_.substr(pos_, expected.size()) != expected) {
            return false;
        }
        pos_ += expected.size();
        return true;
    }

    bool scalar() {
        if (next_is('"')) {
            return string().has_value();
        }
        return word("true") || word("false") || word("null") || number();
    }

    std::size_t digits() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            ++pos_;
        }
        return pos_ - start;
    }

    // -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
    bool number() {
        consume('-');
        if (!consume('0')) {
            if (pos_ >= text_.size() || text_[pos_] < '1' || text_[pos_] > '9') {
                return false;
            }
            digits();
        }
        if (consume('.') && digits() == 0) {
            return false;
        }
        if (consume('e') || consume('E')) {
            if (!consume('+')) {
                consume('-');
            }
            if (digits() == 0) {
                return false;
            }
        }
        return true;
    }

    std::optional<std::uint32_t> hex4() {
        if (pos_ + 4 > text_.size()) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (is_digit(c)) {
                value |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return value;
    }

    // After a backslash. A \u escape of half a surrogate pair has no UTF-8 form and is refused.
    bool escape(std::string& out) {
        if (pos_ >= text_.size()) {
            return false;
        }
        // The two-character escapes and what they stand for.
        constexpr std::string_view NAMES = "\"\\/bfnrt";
        constexpr std::string_view MEANINGS = "\"\\/\b\f\n\r\t";
        const char name = text_[pos_++];
        if (const auto known = NAMES.find(name); known != std::string_view::npos) {
            out.push_back(MEANINGS[known]);
            return true;
        }
        if (name != 'u') {
            return false;
        }
        auto unit = hex4();
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) {
            return false;
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            if (!word("\\u")) {
                return false;
            }
            const auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return false;
            }
            unit = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(out, static_cast<char32_t>(*unit));
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// A known member's value or an array element: a string or null.
std::optional<RecordField> field_value(Scanner& scanner) {
    scanner.skip_space();
    if (scanner.null()) {
        return RecordField{RecordField::State::null, {}};
    }
    auto text = scanner.string();
    if (!text) {
        return std::nullopt;
    }
    return RecordField{RecordField::State::text, std::move(*text)};
}

bool read_object(Scanner& scanner, std::span<const std::string_view> keys,
                 std::vector<RecordField>& fields) {
    scanner.skip_space();
    if (scanner.consume('}')) {
        return true;
    }
    do {
        const auto name = scanner.member_name();
        if (!name) {
            return false;
        }
        const auto known = std::find(keys.begin(), keys.end(), *name);
        if (known == keys.end()) {
            if (!scanner.skip_value()) {
                return false;
            }
        } else {
            RecordField& field = fields[static_cast<std::size_t>(known - keys.begin())];
            if (field.state != RecordField::State::absent) {
                return false;  // a known key given twice
            }
            auto value = field_value(scanner);
            if (!value) {
                return false;
            }
            field = std::move(*value);
        }
        scanner.skip_space();
    } while (scanner.consume(','));
    return scanner.consume('}');
}

bool read_array(Scanner& scanner, std::vector<RecordField>& fields) {
    scanner.skip_space();
    if (scanner.consume(']')) {
        return true;
    }
    std::size_t index = 0;
    do {
        if (index == fields.size()) {
            return false;
        }
        auto value = field_value(scanner);
        if (!value) {
            return false;
        }
        fields[index++] = std::move(*value);
        scanner.skip_space();
    } while (scanner.consume(','));
    return scanner.consume(']');
}

}  // namespace

std::optional<std::vector<RecordField>> read_string_record(std::string_view text,
                                                           std::span<const std::string_view> keys) {
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    Scanner scanner(text);
    std::vector<RecordField> fields(keys.size());
    scanner.skip_space();
    bool read = false;
    if (scanner.consume('{')) {
        read = read_object(scanner, keys, fields);
    } else if (scanner.consume('[')) {
        read = read_array(scanner, fields);
    }
    scanner.skip_space();
    if (!read || !scanner.at_end()) {
        return std::nullopt;
    }
    return fields;
}

}  // namespace korvane
