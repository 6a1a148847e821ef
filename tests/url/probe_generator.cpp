#include "probe_generator.hpp"

#include <array>
#include <cctype>
#include <random>
#include <string_view>

namespace korvane::url::testing {
namespace {

constexpr std::string_view SCHEMES[] = {
    "http",    "https",  "ws",     "wss",  "ftp",  "file",       "HTTP",    "hTtPs",  "sc",
    "korvane", "socks5", "mailto", "data", "blob", "javascript", "a+b.c-d", "git+ssh"};

constexpr std::string_view ASCII_HOSTS[] = {"example.com",
                                            "EXAMPLE.COM",
                                            "a.b.c",
                                            "localhost",
                                            "LocalHost",
                                            "a..b",
                                            ".",
                                            ".a",
                                            "a.",
                                            "xn--53h.us",
                                            "XN--BCHER-KVA.de",
                                            "xn--ab-.com",
                                            "xn--",
                                            "xn--a",
                                            "ab--c",
                                            "-a-",
                                            "a_b",
                                            "a%2Eb",
                                            "%41%42",
                                            "%zz",
                                            "a%00b",
                                            "a%25b",
                                            "a b",
                                            "a<b",
                                            "a^b",
                                            "a|b",
                                            "a~b",
                                            "h",
                                            "x.y."};

constexpr std::string_view UNICODE_HOSTS[] = {
    "b\u00fccher.de",
    "\u2615.us",
    "fa\u00df.de",
    "\u1e9e.de",
    "\u65e5\u672c.jp",
    "\uff45\uff58\uff41\uff4d\uff50\uff4c\uff45\uff0e\uff43\uff4f\uff4d",
    "a\u3002b",
    "a\u00adb",
    "a\u200db",
    "\u05d0.\u05d1",
    "\u0627\u2615",
    "\u0661\u0662",
    "\u216b.com",
    "\ufdd0.com",
    "\u0301a",
    "\U0001F4A9.la",
    "-\u00fc.com",
    "\u00fc-.com",
    "\u0644\u200c\u0627.com",
    "\u03c2.gr",
    "\uff10\uff38\uff43\uff10\uff0e\uff10\uff12\uff15\uff10\uff0e\uff10\uff11",
    "%E2%98%95.us",
    "%C3%BC",
    "%ef%bc%85%ef%bc%94%ef%bc%91",
    "\u00e9.FR",
    "E\u0301.fr"};

constexpr std::string_view IPV4_HOSTS[] = {
    "1.2.3.4",    "0x7f.1",     "0177.0.0.1", "4294967295",
    "4294967296", "1.2.3.4.",   "1.2.3.4..",  "0x",
    "0x.0x.0",    "1.2.3.09",   "256.0.0.1",  "1.2.65536",
    "08",         "0xffffffff", "1.2.3.4.5",  "999999999999999999999",
    "0X7F.0.0.1", "1.0x",       "a.1",        "1.a",
    "127.1",      "0..0",       "%31.2.3.4"};

constexpr std::string_view IPV6_HOSTS[] = {"[::1]",
                                           "[::]",
                                           "[1:2:3:4:5:6:7:8]",
                                           "[1:0:0:2::3:0]",
                                           "[::ffff:1.2.3.4]",
                                           "[::1.2.3.4]",
                                           "[1::2::3]",
                                           "[::1",
                                           "[1:2:3:4:5:6:7:8:9]",
                                           "[::1.2.3.256]",
                                           "[0:0::0:0:8]",
                                           "[FFFF::1]",
                                           "[::1%eth0]",
                                           "[1:2:3:4:5:6:1.2.3.4]",
                                           "[:1]",
                                           "[1:]",
                                           "[::01.2.3.4]",
                                           "[0000:0:0:0:0:0:0:1]",
                                           "[::%31]",
                                           "[v1.x]"};

constexpr std::string_view USERINFO[] = {"",         "user@",    "user:pass@", ":@",
                                         "u:@",      ":p@",      "a@b@",       "\u00fc:\u00df@",
                                         "%40:%3A@", "a b:c d@", "u:p:q@",     "@"};

constexpr std::string_view PORTS[] = {"",       ":",  ":80",          ":443", ":021", ":65535",
                                      ":65536", ":0", ":99999999999", ":8x",  ": 8",  ":21"};

constexpr std::string_view SEGMENTS[] = {"",     "a",      "B",      ".",   "..", "%2e",   "%2E%2e",
                                         ".%2E", "a b",    "\u00fc", "C:",  "c|", "^",     "{}",
                                         "|",    "`",      "\"",     "<>",  "%",  "%zz",   "\t",
                                         "x\\y", "\u2615", "D|",     "%41", "~",  "a;b=c", "@"};

constexpr std::string_view QUERIES[] = {"",        "?",    "?a=b&c", "?'\"<>`",  "? x",
                                        "?\u00fc", "?%zz", "?a+b",   "?\x7f%00", "?{}|"};

constexpr std::string_view FRAGMENTS[] = {"", "#", "#x", "# `{}", "#\u00fc", "##", "#%zz", "#<>"};

constexpr std::string_view BASES[] = {
    "http://h/a/b/c?q#f", "https://u:p@h:81/a/b", "file:///C:/a/b", "file://host/a/b",
    "file:///",           "sc://h/a/b",           "sc:/a/b",        "sc:a/b",
    "mailto:x@y",         "about:blank",          "data:,x",        "korvane://pair?x",
    "ws://h:8080/",       "http://[::1]/x"};

constexpr std::string_view RELATIVE[] = {"",          "//h2/p",
                                         "/p",        "p",
                                         "?q",        "#f",
                                         "..",        "../x",
                                         "./x",       "C|/x",
                                         "C:",        "/C:/x",
                                         "\\\\h\\x",  "///x",
                                         "file:x",    "http:x",
                                         "http:/x",   "https:x",
                                         "sc:x",      "//",
                                         "\\x",       "../../../../x",
                                         "?",         "#",
                                         "//u@",      "//:1",
                                         "x:y",       "/..//x",
                                         "a/./b/../c"};

// Fragments inserted into wpt inputs: the characters the parser's states turn on.
constexpr std::string_view PIECES[] = {
    "/",      "\\",     ":",      "@",      "?",      "#",      "%",      ".",
    "[",      "]",      " ",      "\t",     "0",      "x",      "A",      "-",
    "_",      "~",      "%2e",    "%41",    "%zz",    "..",     "//",     "\u00fc",
    "\u00df", "\u2615", "\u3002", "\uff0e", "\u00ad", "\u200d", "\u05d0", "\u0661",
    "\uff11", "xn--",   "0x",     "::",     "1.2",    ":80",    "C:",     "|"};

class Generator {
  public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <std::size_t N>
    std::string_view pick(const std::string_view (&items)[N]) {
        return items[below(N)];
    }

    std::string host(bool special) {
        switch (below(special ? 4 : 5)) {
            case 0:
                return std::string(pick(ASCII_HOSTS));
            case 1:
                return std::string(pick(UNICODE_HOSTS));
            case 2:
                return std::string(pick(IPV4_HOSTS));
            case 3:
                return std::string(pick(IPV6_HOSTS));
            default:
                return "";
        }
    }

    std::string path() {
        std::string out;
        const std::size_t segments = below(4);
        for (std::size_t i = 0; i < segments; ++i) {
            out += chance(85) ? "/" : "\\";
            out += pick(SEGMENTS);
        }
        return out;
    }

    std::string absolute() {
        const std::string_view scheme = pick(SCHEMES);
        std::string out(scheme);
        out += ':';
        const std::size_t form = below(10);
        if (form < 7) {
            out += form < 6 ? "//" : "\\\\";
            out += pick(USERINFO);
            const bool special = scheme != "sc" && scheme != "korvane" && scheme != "socks5" &&
                                 scheme != "mailto" && scheme != "data" && scheme != "blob";
            out += host(special);
            out += pick(PORTS);
        } else if (form == 7) {
            out += '/';
        }
        out += path();
        out += pick(QUERIES);
        out += pick(FRAGMENTS);
        if (chance(5)) {
            out = " \x01" + out + "\n ";
        }
        return out;
    }

    std::string relative() {
        std::string out(pick(RELATIVE));
        if (chance(40)) {
            out += path();
        }
        if (chance(20)) {
            out += pick(QUERIES);
        }
        if (chance(20)) {
            out += pick(FRAGMENTS);
        }
        return out;
    }

    // One to three edits at code point boundaries (so the text stays UTF-8): insert a piece,
    // delete a few code points, or change the case of an ASCII letter.
    std::string mutate(std::string_view text) {
        std::string out(text);
        const std::size_t edits = 1 + below(3);
        for (std::size_t e = 0; e < edits; ++e) {
            const std::size_t at = boundary(out, below(out.size() + 1));
            switch (below(3)) {
                case 0:
                    out.insert(at, pick(PIECES));
                    break;
                case 1: {
                    std::size_t end = at;
                    for (std::size_t n = 1 + below(3); n > 0 && end < out.size(); --n) {
                        ++end;
                        while (end < out.size() && is_continuation(out[end])) {
                            ++end;
                        }
                    }
                    out.erase(at, end - at);
                    break;
                }
                default:
                    if (at < out.size() && std::isalpha(static_cast<unsigned char>(out[at]))) {
                        out[at] ^= 0x20;
                    }
                    break;
            }
        }
        return out;
    }

  private:
    static bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

    // The start of the code point that holds byte `at`.
    static std::size_t boundary(const std::string& text, std::size_t at) {
        while (at > 0 && at < text.size() && is_continuation(text[at])) {
            --at;
        }
        return at;
    }

    std::mt19937_64 rng_;
};

}  // namespace

std::vector<Probe> generate_probes(const std::vector<Probe>& seeds, std::uint64_t seed,
                                   std::size_t count) {
    Generator g(seed);
    std::vector<Probe> probes;
    probes.reserve(seeds.size() * 2 + count);
    for (const Probe& s : seeds) {
        probes.push_back({s.input, std::nullopt});
        if (s.base) {
            probes.push_back(s);
        }
    }
    while (probes.size() < seeds.size() * 2 + count) {
        switch (g.below(4)) {
            case 0: {
                const Probe& s = seeds[g.below(seeds.size())];
                probes.push_back({g.mutate(s.input), g.chance(50) ? s.base : std::nullopt});
                break;
            }
            case 1:
                probes.push_back({g.absolute(), std::nullopt});
                break;
            case 2:
                probes.push_back({g.absolute(), std::string(g.pick(BASES))});
                break;
            default:
                probes.push_back({g.relative(), std::string(g.pick(BASES))});
                break;
        }
    }
    return probes;
}

}  // namespace korvane::url::testing
