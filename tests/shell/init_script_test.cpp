// The script of window `app`: its exact text, the device name and box id rules, and what it
// does when a JavaScript engine runs it.

#include "shell/init_script.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/host_program.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testing {
namespace {

constexpr std::string_view BOX_NONE =
    "try { document.cookie = 'korvane_box=none; path=/; SameSite=Lax; max-age=31536000; "
    "Secure'; } catch (e) {} ";

std::string expected_script(std::string_view device_json, std::string_view box_value) {
    return std::string(
               "(function () { window.__KORVANE_DESKTOP = true; "
               "window.__KORVANE_DEVICE_NAME = ") +
           std::string(device_json) +
           "; try { document.cookie = 'korvane_client=desktop; path=/; SameSite=Lax; "
           "max-age=31536000; Secure'; } catch (e) {} try { document.cookie = 'korvane_box=" +
           std::string(box_value) +
           "; path=/; SameSite=Lax; max-age=31536000; Secure'; } catch (e) {} })();";
}

TEST(DeviceName, FirstNonEmptySourceTrimmed) {
    struct Case {
        const char* name;
        std::optional<std::string> computername;
        std::optional<std::string> hostname;
        std::optional<std::string> file;  // none: no such file
        std::string expected;
    };
    const std::vector<Case> cases{
        {"COMPUTERNAME first", "WORK-PC", "lab-pc", "file-pc\n", "WORK-PC"},
        {"blank COMPUTERNAME, HOSTNAME with blanks", "   ", "  lab-pc \n", "file-pc", "lab-pc"},
        {"inner white space stays", "\u3000Annas Rechner\u00A0", std::nullopt, std::nullopt,
         "Annas Rechner"},
        {"the file", std::nullopt, std::nullopt, "file-pc\n", "file-pc"},
        {"empty variables fall through", "", "\t\u2028", "\u0085file-pc\r\n", "file-pc"},
        {"nothing anywhere", std::nullopt, std::nullopt, std::nullopt, "This computer"},
        {"file of white space", std::nullopt, std::nullopt, " \n", "This computer"},
        {"file not UTF-8", std::nullopt, std::nullopt, "pc\xFF", "This computer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ScopedEnv env;
        const std::pair<const char*, const std::optional<std::string>*> variables[] = {
            {"COMPUTERNAME", &c.computername}, {"HOSTNAME", &c.hostname}};
        for (const auto& [name, value] : variables) {
            if (*value) {
                env.set(name, **value);
            } else {
                env.unset(name);
            }
        }
        if (c.file) {
            write_text(dir / "hostname", *c.file);
        }
        EXPECT_EQ(device_name(dir / "hostname"), c.expected);
    }
}

TEST(DeviceName, AVariableThatIsNoUnicodeTextIsPassedOver) {
    TempDir dir;
    ScopedEnv env;
    env.set_not_unicode("COMPUTERNAME");
    env.unset("HOSTNAME");
    write_text(dir / "hostname", "file-pc");
    EXPECT_EQ(device_name(dir / "hostname"), "file-pc");
}

TEST(AppInitScript, ExactTextForDeviceNamesAndBoxIds) {
    struct Case {
        std::string device;
        std::optional<std::string> box_id;
        std::string device_json;
        std::string box_value;
    };
    const std::vector<Case> cases{
        {"lab-pc", "box-0a1b2c3d", "\"lab-pc\"", "box-0a1b2c3d"},
        {"lab-pc", "box-0A1B2C3D", "\"lab-pc\"", "none"},
        {"lab-pc", "box-0a1b2c3", "\"lab-pc\"", "none"},
        {"lab-pc", "box-0a1b2c3d4", "\"lab-pc\"", "none"},
        {"lab-pc", "bx-0a1b2c3dd", "\"lab-pc\"", "none"},
        {"lab-pc", "box-0a1b2c3g", "\"lab-pc\"", "none"},
        {"lab-pc", "box-0a1b'c3d", "\"lab-pc\"", "none"},
        {"lab-pc", std::nullopt, "\"lab-pc\"", "none"},
        {"Anna's \"PC\" C:\\", "box-12345678", R"("Anna's \"PC\" C:\\")", "box-12345678"},
        {"a\nb\tc", std::nullopt, R"("a\nb\tc")", "none"},
        {"Büro\u2028PC", std::nullopt, "\"Büro\u2028PC\"", "none"},
        {"This computer", std::nullopt, "\"This computer\"", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app_init_script(c.device, c.box_id), expected_script(c.device_json, c.box_value))
            << c.device << " / " << c.box_id.value_or("(none)");
    }
    EXPECT_EQ(BOX_NONE.size(), 107u);
    EXPECT_TRUE(app_init_script("x", std::nullopt).ends_with(std::string(BOX_NONE) + "})();"));
}

TEST(AppInitScript, DeviceNameThatIsNoUtf8BecomesAnEmptyString) {
    EXPECT_EQ(app_init_script("pc\xFF", std::nullopt), expected_script("\"\"", "none"));
}

TEST(WindowInitScript, HandoffLineAfterOneLineFeedWithoutTheTicket) {
    const LocalHandoff handoff{"http://127.0.0.1:4100/", "j\"w\\t", "box-7", "secret-ticket"};
    const std::string script = window_init_script("pc", "box-0a1b2c3d", handoff);
    EXPECT_EQ(script, app_init_script("pc", "box-0a1b2c3d") +
                          "\nwindow.__KORVANE_LOCAL = "
                          R"({"url":"http://127.0.0.1:4100/","jwt":"j\"w\\t","boxId":"box-7"};)");
    EXPECT_EQ(script.find("secret-ticket"), std::string::npos);

    const std::string without = window_init_script("pc", std::nullopt, std::nullopt);
    EXPECT_EQ(without, app_init_script("pc", std::nullopt));
    EXPECT_EQ(without.find('\n'), std::string::npos);
}

TEST(LocalHandoffScript, TextThatIsNoUtf8GivesNull) {
    EXPECT_EQ(local_handoff_script({"http://127.0.0.1:1/", "\xC3", "b", std::nullopt}),
              "window.__KORVANE_LOCAL = null;");
}

// Runs the script in Node's vm with a window object and a document whose cookie setter records
// (or throws), and gives what the page sees.
nlohmann::json run_in_page(const std::string& script, bool cookies_throw) {
    TempDir dir;
    write_text(dir / "script.js", script);
    write_text(dir / "page.mjs", R"(
import fs from "node:fs";
import vm from "node:vm";
const [scriptFile, throwing] = process.argv.slice(2);
const cookies = [];
const document = {
  set cookie(value) {
    if (throwing === "1") throw new Error("cookies are off");
    cookies.push(value);
  },
};
const window = {};
vm.runInContext(fs.readFileSync(scriptFile, "utf8"), vm.createContext({ window, document }));
process.stdout.write(JSON.stringify({
  desktop: window.__KORVANE_DESKTOP,
  device: window.__KORVANE_DEVICE_NAME,
  local: "__KORVANE_LOCAL" in window ? window.__KORVANE_LOCAL : "absent",
  cookies,
}));
)");
    auto ran = run_on_host({.program = "node",
                            .args = {(dir / "page.mjs").string(), (dir / "script.js").string(),
                                     cookies_throw ? "1" : "0"}});
    if (!ran) {
        ADD_FAILURE() << ran.error();
        return nullptr;
    }
    return nlohmann::json::parse(*ran);
}

TEST(WindowInitScript, RunInAPageSetsTheGlobalsAndBothCookies) {
    const LocalHandoff handoff{"http://127.0.0.1:4100/", "jwt-1", "box-7", "ticket"};
    const std::string cookie_tail = "; path=/; SameSite=Lax; max-age=31536000; Secure";
    for (const std::string device :
         {"lab-pc", "Anna's \"PC\"", "C:\\Users\\", "line\nbreak\r\n", "sep\u2028par\u2029",
          "</script><script>alert(1)</script>", "\x01\x1F"}) {
        SCOPED_TRACE(device);
        const nlohmann::json page =
            run_in_page(window_init_script(device, "box-0a1b2c3d", handoff), false);
        EXPECT_EQ(page["desktop"], true);
        EXPECT_EQ(page["device"], device);
        EXPECT_EQ(page["local"],
                  (nlohmann::json{
                      {"url", "http://127.0.0.1:4100/"}, {"jwt", "jwt-1"}, {"boxId", "box-7"}}));
        EXPECT_EQ(page["cookies"], (nlohmann::json{"korvane_client=desktop" + cookie_tail,
                                                   "korvane_box=box-0a1b2c3d" + cookie_tail}));
    }
}

TEST(WindowInitScript, RunInAPageWhoseCookiesThrowStillSetsTheGlobals) {
    const LocalHandoff handoff{"http://127.0.0.1:4100/", "jwt-1", "box-7", std::nullopt};
    const nlohmann::json page = run_in_page(window_init_script("pc", std::nullopt, handoff), true);
    EXPECT_EQ(page["desktop"], true);
    EXPECT_EQ(page["device"], "pc");
    EXPECT_EQ(page["local"]["jwt"], "jwt-1");
    EXPECT_EQ(page["cookies"], nlohmann::json::array());

    const nlohmann::json without = run_in_page(window_init_script("pc", std::nullopt, {}), false);
    EXPECT_EQ(without["local"], "absent");
}

}  // namespace
}  // namespace korvane::testing
