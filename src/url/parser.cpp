// The basic URL parser: one pass over the input through the states of the URL standard's
// state machine, writing the serialized URL as it goes. Components come out in serialization
// order, so each one is appended where it belongs and the URL needs no second assembly.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text.hpp"
#include "url/ascii.hpp"
#include "url/percent_encoding.hpp"
#include "url/scheme.hpp"
#include "url/url.hpp"

namespace korvane::url {
namespace {

// at() returns this for positions past the input. It cannot collide with a byte, since bytes come
// back as 0 to 255.
constexpr int END = -1;

// Longer inputs could overflow the 32-bit offsets once percent-encoded.
constexpr std::size_t MAX_INPUT = std::size_t{1} << 28;

// Where the text of the authority, the host, a path segment, the query and an opaque path
// ends, with and without "\\" counting as a slash (special schemes).
constexpr ByteSet AUTHORITY_END = ByteSet{}.with("@/?#");
constexpr ByteSet SPECIAL_AUTHORITY_END = AUTHORITY_END.with("\\");
constexpr ByteSet HOST_END = ByteSet{}.with(":[]/?#");
constexpr ByteSet SPECIAL_HOST_END = HOST_END.with("\\");
constexpr ByteSet SEGMENT_END = ByteSet{}.with("/?#");
constexpr ByteSet SPECIAL_SEGMENT_END = SEGMENT_END.with("\\");
constexpr ByteSet QUERY_END = ByteSet{}.with("#");
// The space is in this set so that each space is handled on its own pass, where the state can look
// at the byte after it.
constexpr ByteSet OPAQUE_PATH_END = ByteSet{}.with("?# ");

// True when one of the eight bytes in the word equals `byte`.
constexpr bool has_byte(std::uint64_t word, unsigned char byte) {
    // The XOR turns each byte equal to `byte` into zero. Subtracting one from every byte then
    // borrows into bit 7 where a byte was zero, and "& ~x" drops bytes whose own bit 7 was already
    // set. Example: with '\t' in byte 2, that byte of x is 0, becomes 0xFF after the subtraction,
    // and keeps its bit 7 through the mask.
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    const std::uint64_t x = word ^ (ONES * byte);
    return ((x - ONES) & ~x & (ONES << 7)) != 0;
}

// END is tested first, so only real bytes reach the character tests.
bool is_scheme_char(int c) {
    return c != END &&
           (is_ascii_alphanumeric(static_cast<char>(c)) || c == '+' || c == '-' || c == '.');
}

// Dot segments also match their percent-encoded forms in any case, so "%2E" counts as ".".
bool is_single_dot(std::string_view s) {
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
           equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

}  // namespace

// Holds the state of one parse: the input, the optional base, and the Url under construction,
// whose serialization_ is the output every step appends to. The offsets stored in url_ point into
// that output. So each offset must be set as its component is written, and shifted whenever text
// is inserted before it, as finish() does.
class Parser {
  public:
    Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

    Result<Url> run();

  private:
    // There is one state per step of the URL standard's state machine, and run() switches on it
    // once per input position. A state that wants the current byte read again by the next state
    // steps p_ back by one.
    enum class State {
        scheme_start,
        scheme,
        no_scheme,
        special_relative_or_authority,
        path_or_authority,
        relative,
        relative_slash,
        special_authority_slashes,
        special_authority_ignore_slashes,
        authority,
        host,
        port,
        file,
        file_slash,
        file_host,
        path_start,
        path,
        opaque_path,
        query,
        fragment,
    };

    std::string& out() { return url_.serialization_; }
    // Bytes come back as 0 to 255 through unsigned char, so none of them equals END.
    int at(std::ptrdiff_t i) const {
        return i < size() ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]) : END;
    }
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(in_.size()); }
    std::string_view input_range(std::ptrdiff_t begin, std::ptrdiff_t end) const {
        return in_.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
    }
    // special_ makes "\\" count as "/" wherever is_slash is used.
    bool is_slash(int c) const { return c == '/' || (special_ && c == '\\'); }
    // Where the authority, a path or a query ends.
    bool ends_authority(int c) const { return c == END || is_slash(c) || c == '?' || c == '#'; }
    static std::uint32_t offset(std::size_t value) { return static_cast<std::uint32_t>(value); }
    bool base_is_file() const {
        return static_cast<SchemeType>(base_->scheme_type_) == SchemeType::file;
    }

    void set_scheme(SchemeType type);
    void copy_base_scheme();
    void copy_base_authority();
    void copy_base_host();
    void copy_base_path();
    void copy_base_query();
    void enter_authority(std::ptrdiff_t buffer_start);
    void append_userinfo(std::string_view chunk);
    void finish_userinfo();
    Result<void> parse_host(std::ptrdiff_t end);
    void start_path() { url_.path_start_ = offset(out().size()); }
    // The path begins with the current character, which the path state reads next.
    State start_path_here() {
        start_path();
        begin_segment();
        // p_ steps back so the path state reads the current byte as the first byte of the segment
        // that begin_segment has just opened.
        --p_;
        return State::path;
    }
    void start_query() {
        // The query offset points at the "?" itself.
        url_.query_start_ = offset(out().size());
        out() += '?';
    }
    void start_fragment() {
        url_.fragment_start_ = offset(out().size());
        out() += '#';
    }
    void begin_segment() {
        // segment_start_ is the offset just after this "/". end_segment uses it to find both the
        // segment and the slash before it.
        out() += '/';
        segment_start_ = out().size();
    }
    // "?" starts the query and "#" the fragment; true when c was one of them.
    bool enter_query_or_fragment(int c, State& state);
    // The first position after p_ that holds a byte of the set, or the end.
    std::ptrdiff_t find_after(const ByteSet& stop) const {
        // Starting one past p_ means the current byte is always taken, even when it is itself in
        // the stop set.
        std::ptrdiff_t end = p_ + 1;
        while (end < size() && !stop.contains(static_cast<unsigned char>(in_[end]))) {
            ++end;
        }
        return end;
    }
    // Appends the input from p_ up to the first byte of `stop`, escaped with the set, and
    // leaves p_ on the last byte taken.
    void append_run(const ByteSet& set, const ByteSet& stop) {
        const std::ptrdiff_t end = find_after(stop);
        append_percent_encoded(out(), input_range(p_, end), set);
        // p_ stops one byte before end because run() increments it, so the stop byte is what the
        // state sees on the next pass.
        p_ = end - 1;
    }
    void end_segment(bool slash_follows);
    void shorten_path();
    bool base_starts_with_drive_letter() const;
    State continue_base_path(int c, State state);
    void finish();

    // A view only: the text it refers to must stay alive for as long as the Parser runs.
    std::string_view in_;
    // Null when parsing without a base. The base is read only on paths where it has been checked
    // against null.
    const Url* base_;
    Url url_;
    // type_ and special_ are set together by set_scheme. type_ is copied into url_ only in
    // finish().
    SchemeType type_ = SchemeType::not_special;
    bool special_ = false;
    std::ptrdiff_t p_ = 0;
    std::ptrdiff_t buffer_start_ = 0;  // where the authority, host or port text began
    // The offset in the output just after "//", used to tell whether any user information was
    // written.
    std::size_t userinfo_start_ = 0;
    std::size_t segment_start_ = 0;  // the first character of the path segment being read
    // Set by the first "@" of the authority. A later "@" is written as "%40" into the user
    // information, and a host left empty after an "@" fails.
    bool at_sign_seen_ = false;
    // Inside "[...]", a ":" belongs to an IPv6 address and does not start the port.
    bool inside_brackets_ = false;
    // Set by the first ":" of the user information; later colons stay in the password text.
    bool password_token_seen_ = false;
};

void Parser::set_scheme(SchemeType type) {
    type_ = type;
    special_ = type != SchemeType::not_special;
    // scheme_end_ is the offset of the ":" that follows the scheme.
    url_.scheme_end_ = offset(out().size());
    out() += ':';
    // Until an authority is read, the URL has no host and these sit right after the ":".
    url_.username_end_ = url_.host_start_ = url_.host_end_ = offset(out().size());
}

void Parser::copy_base_scheme() {
    // Copies the base's scheme text without its ":". set_scheme then appends the ":" again and
    // resets the offsets.
    out().assign(base_->serialization_, 0, base_->scheme_end_);
    set_scheme(static_cast<SchemeType>(base_->scheme_type_));
}

// Username, password, host and port of the base. The text before them is the same in both
// URLs, so the base's offsets hold for this URL too.
void Parser::copy_base_authority() {
    const std::uint32_t end = base_->authority_end();
    out().append(base_->serialization_, base_->scheme_end_ + 1, end - (base_->scheme_end_ + 1));
    url_.username_end_ = base_->username_end_;
    url_.host_start_ = base_->host_start_;
    url_.host_end_ = base_->host_end_;
    url_.port_ = base_->port_;
    url_.host_kind_ = base_->host_kind_;
}

void Parser::copy_base_host() {
    // host_start_ is already set at the point where this appends, by the file state, so only
    // host_end_ moves.
    out() += base_->hostname();
    url_.host_kind_ = base_->host_kind_;
    url_.host_end_ = offset(out().size());
}

void Parser::copy_base_path() {
    out() += base_->pathname();
}

void Parser::copy_base_query() {
    // Appends nothing when the base has no query, so the URL then has no query either.
    if (base_->query_start_ != Url::NONE) {
        url_.query_start_ = offset(out().size());
        out() += '?';
        out() += *base_->query();
    }
}

void Parser::enter_authority(std::ptrdiff_t buffer_start) {
    out() += "//";
    userinfo_start_ = out().size();
    // buffer_start_ is an input position, while userinfo_start_ is an output offset.
    buffer_start_ = buffer_start;
}

void Parser::append_userinfo(std::string_view chunk) {
    if (!password_token_seen_) {
        // Only the first ":" across all chunks splits the username from the password, and
        // username_end_ becomes the offset of that ":".
        const std::size_t colon = chunk.find(':');
        if (colon == std::string_view::npos) {
            append_percent_encoded(out(), chunk, USERINFO_SET);
            return;
        }
        append_percent_encoded(out(), chunk.substr(0, colon), USERINFO_SET);
        password_token_seen_ = true;
        url_.username_end_ = offset(out().size());
        out() += ':';
        chunk.remove_prefix(colon + 1);
    }
    append_percent_encoded(out(), chunk, USERINFO_SET);
}

void Parser::finish_userinfo() {
    // Without a ":", the whole user information is the username.
    if (!password_token_seen_) {
        url_.username_end_ = offset(out().size());
    } else if (out().size() == url_.username_end_ + 1) {
        out().pop_back();  // an empty password is written without its ":"
    }
    if (out().size() > userinfo_start_) {
        out() += '@';
    }
    url_.host_start_ = offset(out().size());
}

Result<void> Parser::parse_host(std::ptrdiff_t end) {
    // append_host writes the serialized host straight into the output and reports its kind. The
    // text it reads runs from buffer_start_ up to end.
    auto kind = append_host(out(), input_range(buffer_start_, end), special_);
    if (!kind) {
        return fail(std::move(kind.error()));
    }
    url_.host_kind_ = *kind;
    url_.host_end_ = offset(out().size());
    return {};
}

// Removes the last path segment; a file URL keeps a lone drive letter ("/C:").
void Parser::shorten_path() {
    const std::string_view path = std::string_view(out()).substr(url_.path_start_);
    if (type_ == SchemeType::file && path.size() == 3 &&
        is_normalized_windows_drive_letter(path.substr(1))) {
        return;
    }
    // Worked: for the path "/a/b" the last "/" is at 2, so the output is cut back to "/a". For
    // "/a" it is at 0, and the path becomes empty.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) {
        out().resize(url_.path_start_ + slash);
    }
}

bool Parser::enter_query_or_fragment(int c, State& state) {
    if (c == '?') {
        start_query();
        state = State::query;
        return true;
    }
    if (c == '#') {
        start_fragment();
        state = State::fragment;
        return true;
    }
    return false;
}

void Parser::end_segment(bool slash_follows) {
    // The segment is read from the output, where it is already percent-encoded, which is why the
    // "%2e" forms are matched.
    const std::string_view segment = std::string_view(out()).substr(segment_start_);
    if (is_double_dot(segment)) {
        // Worked: with "/a/b/.." at the end, the "/.." is cut, shorten_path drops "/b", and the
        // trailing slash is put back, giving "/a/".
        out().resize(segment_start_ - 1);
        shorten_path();
        if (!slash_follows) {
            out() += '/';
        }
    } else if (is_single_dot(segment)) {
        // A "." segment disappears with its slash when another segment follows, since
        // begin_segment writes a new slash. At the end its slash stays, so "/a/." becomes "/a/".
        out().resize(slash_follows ? segment_start_ - 1 : segment_start_);
    } else if (type_ == SchemeType::file && segment_start_ - 1 == url_.path_start_ &&
               is_windows_drive_letter(segment)) {
        // This applies only to the first segment of a file path: "C|" becomes "C:" by overwriting
        // its second byte.
        out()[segment_start_ + 1] = ':';
    }
}

bool Parser::base_starts_with_drive_letter() const {
    // True for "/C:" alone or followed by "/", and only in the normalized ":" form.
    const std::string_view path = base_->pathname();
    return path.size() >= 3 && is_normalized_windows_drive_letter(path.substr(1, 2)) &&
           (path.size() == 3 || path[3] == '/');
}

// After the base's path has been copied, the input goes on with a query, a fragment or a
// relative path; at its end the URL keeps the base's query.
Parser::State Parser::continue_base_path(int c, State state) {
    // A new query replaces the base's, so the base's query is dropped.
    if (c == '?') {
        start_query();
        return State::query;
    }
    if (c == '#' || c == END) {
        copy_base_query();
        if (c == END) {
            return state;
        }
        start_fragment();
        return State::fragment;
    }
    if (type_ == SchemeType::file &&
        starts_with_windows_drive_letter(in_.substr(static_cast<std::size_t>(p_)))) {
        out().resize(url_.path_start_);  // a drive letter replaces the base's path
    } else {
        // Otherwise the base's last segment is dropped and the relative path starts from the
        // base's directory. Base "/a/b" with input "c" gives "/a/c".
        shorten_path();
    }
    begin_segment();
    --p_;
    return State::path;
}

void Parser::finish() {
    // Without a host, a path that begins with an empty segment would read back as an
    // authority ("sc://x"), so it is written behind "/.".
    const std::string_view path = url_.pathname();
    if (url_.host_kind_ == HostKind::none && !url_.opaque_path_ && path.size() > 1 &&
        path[0] == '/' && path[1] == '/') {
        // Inserting before the path shifts everything after it by two, so the query and fragment
        // offsets move as well. Offsets before the path stay as they are.
        out().insert(url_.path_start_, "/.");
        url_.path_start_ += 2;
        if (url_.query_start_ != Url::NONE) {
            url_.query_start_ += 2;
        }
        if (url_.fragment_start_ != Url::NONE) {
            url_.fragment_start_ += 2;
        }
    }
    // The scheme type is stored only here, so every Url that run() returns carries it.
    url_.scheme_type_ = static_cast<std::uint8_t>(type_);
}

Result<Url> Parser::run() {
    // The reserve covers the input and the base plus a small margin; percent-encoding may still
    // grow the string.
    out().reserve(in_.size() + (base_ != nullptr ? base_->serialization_.size() : 0) + 8);
    State state = State::scheme_start;
    const std::ptrdiff_t n = size();
    // Each pass handles the byte at p_. States that consume a whole run of bytes move p_ to the
    // run's last byte themselves.
    for (p_ = 0;; ++p_) {
        const int c = at(p_);
        switch (state) {
            case State::scheme_start:
                if (c != END && is_ascii_alpha(static_cast<char>(c))) {
                    // The first letter is lower-cased and written at once, and the scheme state
                    // appends the rest.
                    out() += ascii_lower(static_cast<char>(c));
                    state = State::scheme;
                } else {
                    state = State::no_scheme;
                    --p_;
                }
                break;

            case State::scheme:
                if (is_scheme_char(c)) {
                    // The whole run of scheme characters is lower-cased and copied in one step
                    // rather than one byte per pass.
                    std::ptrdiff_t end = p_ + 1;
                    while (is_scheme_char(at(end))) {
                        ++end;
                    }
                    const std::string_view scheme = input_range(p_, end);
                    const std::size_t at = out().size();
                    out().resize(at + scheme.size());
                    for (std::size_t i = 0; i < scheme.size(); ++i) {
                        out()[at + i] = ascii_lower(scheme[i]);
                    }
                    p_ = end - 1;
                } else if (c == ':') {
                    // set_scheme writes the ":" after the lower-cased scheme already in the
                    // output.
                    set_scheme(scheme_type(out()));
                    if (type_ == SchemeType::file) {
                        state = State::file;
                    } else if (special_ && base_ != nullptr && base_->scheme() == url_.scheme()) {
                        state = State::special_relative_or_authority;
                    } else if (special_) {
                        state = State::special_authority_slashes;
                    } else if (at(p_ + 1) == '/') {
                        state = State::path_or_authority;
                        // The first "/" is consumed here, and path_or_authority then checks for
                        // the second.
                        ++p_;
                    } else {
                        // Anything else after a non-special scheme, such as "mailto:x", is an
                        // opaque path that is never split into segments.
                        url_.opaque_path_ = true;
                        start_path();
                        state = State::opaque_path;
                    }
                } else {
                    // Not a scheme after all: read the whole input again as a relative URL.
                    out().clear();
                    state = State::no_scheme;
                    // p_ becomes 0 after the loop increment. An END in this state also leads here,
                    // so "abc" with no ":" is parsed as a relative URL.
                    p_ = -1;
                }
                break;

            case State::no_scheme:
                if (base_ == nullptr) {
                    return fail("relative URL without a base");
                }
                // With an opaque-path base, only input starting with "#" is accepted.
                if (base_->opaque_path_ && c != '#') {
                    return fail("relative URL against a base with an opaque path");
                }
                if (base_->opaque_path_) {
                    // Only a fragment can be set on such a base.
                    const std::uint32_t end = base_->fragment_start_ != Url::NONE
                                                  ? base_->fragment_start_
                                                  : offset(base_->serialization_.size());
                    copy_base_scheme();
                    // The whole base up to its fragment is copied, replacing what copy_base_scheme
                    // wrote. The base's path and query offsets still hold because the text before
                    // them is identical, and the input's fragment replaces the base's.
                    out().assign(base_->serialization_, 0, end);
                    url_.path_start_ = base_->path_start_;
                    url_.query_start_ = base_->query_start_;
                    url_.opaque_path_ = true;
                    start_fragment();
                    state = State::fragment;
                } else if (!base_is_file()) {
                    state = State::relative;
                    --p_;
                } else {
                    state = State::file;
                    --p_;
                }
                break;

            case State::special_relative_or_authority:
                // Only a full "//" means an authority. Otherwise the byte is read again as part of
                // a reference relative to the base.
                if (c == '/' && at(p_ + 1) == '/') {
                    state = State::special_authority_ignore_slashes;
                    ++p_;
                } else {
                    state = State::relative;
                    --p_;
                }
                break;

            case State::path_or_authority:
                if (c == '/') {
                    // buffer_start_ is the byte after the second "/", where the authority text
                    // begins.
                    enter_authority(p_ + 1);
                    state = State::authority;
                } else {
                    state = start_path_here();
                }
                break;

            case State::relative:
                copy_base_scheme();
                // A leading slash keeps only the base's scheme. Anything else also takes the
                // base's authority and path, and continue_base_path decides how the input changes
                // them.
                if (is_slash(c)) {
                    state = State::relative_slash;
                } else {
                    copy_base_authority();
                    start_path();
                    copy_base_path();
                    state = continue_base_path(c, state);
                }
                break;

            case State::relative_slash:
                // For special schemes, a second "/" or "\\" begins an authority, and any further
                // slashes are skipped.
                if (special_ && is_slash(c)) {
                    state = State::special_authority_ignore_slashes;
                } else if (c == '/') {
                    enter_authority(p_ + 1);
                    state = State::authority;
                } else {
                    // A single slash keeps the base's authority, and the input's path replaces the
                    // base's path entirely.
                    copy_base_authority();
                    state = start_path_here();
                }
                break;

            case State::special_authority_slashes:
                state = State::special_authority_ignore_slashes;
                // Both branches lead to special_authority_ignore_slashes. A missing "//" is
                // tolerated there, and the current byte is read again.
                if (c == '/' && at(p_ + 1) == '/') {
                    ++p_;
                } else {
                    --p_;
                }
                break;

            case State::special_authority_ignore_slashes:
                // Any number of "/" and "\\" is skipped, whatever slashes the scheme came with.
                if (c != '/' && c != '\\') {
                    enter_authority(p_);
                    state = State::authority;
                    --p_;
                }
                break;

            case State::authority:
                if (c == '@') {
                    if (at_sign_seen_) {
                        out() += "%40";  // an earlier "@" belongs to the user information
                    }
                    at_sign_seen_ = true;
                    // Each "@" closes a chunk of user information. For "a@b@h", the chunks "a" and
                    // "b" join as "a%40b", and "h" is the host.
                    append_userinfo(input_range(buffer_start_, p_));
                    buffer_start_ = p_ + 1;
                } else if (ends_authority(c)) {
                    if (at_sign_seen_ && buffer_start_ == p_) {
                        return fail("missing host");
                    }
                    finish_userinfo();
                    p_ = buffer_start_ - 1;  // read the text after the last "@" as the host
                    inside_brackets_ = false;
                    state = State::host;
                } else {
                    // Jumps to the byte before the next delimiter, so the next pass sees that
                    // delimiter.
                    p_ = find_after(special_ ? SPECIAL_AUTHORITY_END : AUTHORITY_END) - 1;
                }
                break;

            case State::host:
                if (c == ':' && !inside_brackets_) {
                    // Here a ":" ends the host and starts the port, even when the port turns out
                    // empty.
                    if (buffer_start_ == p_) {
                        return fail("missing host");
                    }
                    if (auto host = parse_host(p_); !host) {
                        return fail(std::move(host.error()));
                    }
                    buffer_start_ = p_ + 1;
                    state = State::port;
                } else if (ends_authority(c)) {
                    // Only special schemes fail on an empty host here; other schemes pass the
                    // empty text on to parse_host.
                    if (special_ && buffer_start_ == p_) {
                        return fail("missing host");
                    }
                    if (auto host = parse_host(p_); !host) {
                        return fail(std::move(host.error()));
                    }
                    // The path starts right after the host, and path_start reads the current byte
                    // again.
                    start_path();
                    state = State::path_start;
                    --p_;
                } else if (c == '[') {
                    inside_brackets_ = true;
                } else if (c == ']') {
                    inside_brackets_ = false;
                } else {
                    // As in the authority state, bytes up to the next host delimiter are skipped
                    // in one step. "[" and "]" stop the skip, so the bracket flag stays correct.
                    p_ = find_after(special_ ? SPECIAL_HOST_END : HOST_END) - 1;
                }
                break;

            case State::port:
                // Digits are only skipped here; the port is read once a delimiter ends it.
                if (c != END && is_ascii_digit(static_cast<char>(c))) {
                    break;
                }
                if (!ends_authority(c)) {
                    return fail("invalid port");
                }
                if (p_ > buffer_start_) {
                    // The check after each digit stops overflow long before 32 bits, since a value
                    // of at most 65535 times 10, plus 9, fits. Worked: "65536" passes its first
                    // four digits as 6553 and fails on the fifth.
                    std::uint32_t value = 0;
                    for (char digit : input_range(buffer_start_, p_)) {
                        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
                        if (value > 65535) {
                            return fail("port out of range");
                        }
                    }
                    // A port equal to default_port for the scheme is neither stored nor written,
                    // so it disappears from the serialization.
                    if (value != default_port(type_)) {
                        url_.port_ = static_cast<std::uint16_t>(value);
                        out() += ':';
                        out() += std::to_string(value);
                    }
                }
                start_path();
                state = State::path_start;
                --p_;
                break;

            case State::file:
                // This state is reached from no_scheme with an empty output when the base is a
                // file URL, so the scheme is supplied here.
                if (out().empty()) {
                    out() = "file";
                    set_scheme(SchemeType::file);
                }
                out() += "//";
                // Every file URL has a host, empty until one is read. The username and host
                // offsets all sit right after "//".
                url_.username_end_ = url_.host_start_ = url_.host_end_ = offset(out().size());
                url_.host_kind_ = HostKind::empty;
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else if (base_ != nullptr && base_is_file()) {
                    // With no slash, the input is relative to the base file URL and keeps its host
                    // and path.
                    copy_base_host();
                    start_path();
                    copy_base_path();
                    state = continue_base_path(c, state);
                } else {
                    state = start_path_here();
                }
                break;

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    // This is the second slash, and the host text starts after it.
                    buffer_start_ = p_ + 1;
                    state = State::file_host;
                } else {
                    bool keep_drive = false;
                    if (base_ != nullptr && base_is_file()) {
                        copy_base_host();
                        keep_drive = !starts_with_windows_drive_letter(
                                         in_.substr(static_cast<std::size_t>(std::min(p_, n)))) &&
                                     base_starts_with_drive_letter();
                    }
                    start_path();
                    if (keep_drive) {
                        out() += base_->pathname().substr(0, 3);
                    }
                    begin_segment();
                    state = State::path;
                    --p_;
                }
                break;

            case State::file_host:
                // A file host ends at either slash, "?", "#" or the end, whatever the scheme's
                // slash rules.
                if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
                    const std::string_view buffer = input_range(buffer_start_, p_);
                    --p_;
                    if (is_windows_drive_letter(buffer)) {
                        // "file://C:/x": the drive letter is the first path segment, not a host.
                        start_path();
                        begin_segment();
                        out() += buffer;
                        state = State::path;
                    } else {
                        if (!buffer.empty()) {
                            if (auto host = parse_host(p_ + 1); !host) {
                                return fail(std::move(host.error()));
                            }
                            if (url_.hostname() == "localhost") {
                                out().resize(url_.host_start_);
                                url_.host_end_ = url_.host_start_;
                                url_.host_kind_ = HostKind::empty;
                            }
                        }
                        start_path();
                        state = State::path_start;
                    }
                }
                break;

            case State::path_start:
                if (special_) {
                    if (!is_slash(c)) {
                        --p_;
                    }
                    begin_segment();
                    state = State::path;
                } else if (!enter_query_or_fragment(c, state) && c != END) {
                    if (c != '/') {
                        --p_;
                    }
                    begin_segment();
                    state = State::path;
                }
                break;

            case State::path:
                if (ends_authority(c)) {
                    // A slash ends this segment and opens the next one. "?", "#" or the end only
                    // close it.
                    const bool slash = is_slash(c);
                    end_segment(slash);
                    if (slash) {
                        begin_segment();
                    } else {
                        enter_query_or_fragment(c, state);
                    }
                } else {
                    // Runs of ordinary bytes are percent-encoded with PATH_SET in one step.
                    append_run(PATH_SET, special_ ? SPECIAL_SEGMENT_END : SEGMENT_END);
                }
                break;

            case State::opaque_path:
                if (enter_query_or_fragment(c, state)) {
                    break;
                }
                if (c == ' ') {
                    // A space right before "?" or "#" is escaped, so that it cannot end up
                    // as trailing space of the serialized path.
                    const int next = at(p_ + 1);
                    out() += next == '?' || next == '#' ? "%20" : " ";
                } else if (c != END) {
                    append_run(C0_CONTROL_SET, OPAQUE_PATH_END);
                }
                break;

            case State::query:
                if (c == '#') {
                    start_fragment();
                    state = State::fragment;
                } else if (c != END) {
                    append_run(special_ ? SPECIAL_QUERY_SET : QUERY_SET, QUERY_END);
                }
                break;

            case State::fragment:
                if (c != END) {
                    // The fragment takes the whole rest of the input at once, since nothing ends
                    // it.
                    append_percent_encoded(out(), input_range(p_, n), FRAGMENT_SET);
                    p_ = n - 1;
                }
                break;
        }
        // The loop stops only after a pass with p_ at n, where at() gives END, so every state gets
        // to finish its component. A state that steps back at END sees END again on the next pass.
        if (p_ >= n) {
            break;
        }
    }
    finish();
    return std::move(url_);
}

namespace {

// Every byte up to 0x20 counts, so leading and trailing controls and spaces are trimmed, but bytes
// of 0x80 and above are not.
bool is_c0_control_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

Result<Url> parse_with(std::string_view input, const Url* base) {
    while (!input.empty() && is_c0_control_or_space(input.front())) {
        input.remove_prefix(1);
    }
    while (!input.empty() && is_c0_control_or_space(input.back())) {
        input.remove_suffix(1);
    }
    if (input.size() > MAX_INPUT) {
        return fail("URL too long");
    }
    // Most inputs are plain ASCII without tabs or newlines: test eight bytes at a time.
    bool tab_or_newline = false;
    std::uint64_t high_bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= input.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, input.data() + i, 8);
        // OR-ing all bytes together collects every high bit, so a single test after the loops
        // tells whether any byte is non-ASCII.
        high_bits |= word;
        tab_or_newline =
            tab_or_newline || has_byte(word, '\t') || has_byte(word, '\n') || has_byte(word, '\r');
    }
    for (; i < input.size(); ++i) {
        const char c = input[i];
        high_bits |= static_cast<unsigned char>(c);
        tab_or_newline = tab_or_newline || c == '\t' || c == '\n' || c == '\r';
    }
    const bool has_tab_or_newline = tab_or_newline;
    // The mask checks bit 7 of each byte. The tail bytes were OR-ed into the lowest byte, whose
    // bit 7 is included in the mask.
    const bool ascii = (high_bits & 0x8080808080808080u) == 0;
    // In the common case, the caller's input goes to the parser without being copied.
    if (!has_tab_or_newline && (ascii || is_valid_utf8(input))) {
        return Parser(input, base).run();
    }
    // Tabs and newlines anywhere are dropped; bytes that are not UTF-8 are read as U+FFFD.
    std::string cleaned;
    cleaned.reserve(input.size());
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') {
            cleaned += c;
        }
    }
    // ascii was computed before tabs and newlines were removed. Removing them adds no non-ASCII
    // bytes, so the flag still holds.
    if (!ascii && !is_valid_utf8(cleaned)) {
        cleaned = utf8_lossy(cleaned);
    }
    // cleaned lives until run() returns, which the Parser's view of it needs.
    return Parser(cleaned, base).run();
}

}  // namespace

Result<Url> parse(std::string_view input) {
    return parse_with(input, nullptr);
}

Result<Url> parse(std::string_view input, const Url& base) {
    return parse_with(input, &base);
}

Result<Url> parse(std::string_view input, std::string_view base) {
    auto base_url = parse(base);
    if (!base_url) {
        // A base that fails to parse fails the whole call, with its message prefixed.
        return fail("invalid base URL: " + base_url.error());
    }
    return parse(input, *base_url);
}

}  // namespace korvane::url
