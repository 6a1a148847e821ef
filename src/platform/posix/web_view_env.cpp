#include "platform/posix/web_view_env.hpp"

#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/web_view_audio.hpp"

extern char** environ;

namespace korvane {
namespace {

struct WebViewNames {
    std::mutex mutex;
    std::set<std::string, std::less<>> names;
};

WebViewNames& web_view_names() {
    static WebViewNames instance;
    return instance;
}

}  // namespace

void set_web_view_env_var(std::string_view name, std::string_view value) {
    WebViewNames& web = web_view_names();
    const std::lock_guard lock(web.mutex);
    const std::string key(name);
    ::setenv(key.c_str(), std::string(value).c_str(), 1);
    web.names.insert(key);
}

std::vector<std::string> web_view_env_names() {
    WebViewNames& web = web_view_names();
    const std::lock_guard lock(web.mutex);
    return {web.names.begin(), web.names.end()};
}

std::vector<std::string> child_environment() {
    WebViewNames& web = web_view_names();
    const std::lock_guard lock(web.mutex);
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (!web.names.contains(text.substr(0, text.find('=')))) {
            entries.emplace_back(text);
        }
    }
    return entries;
}

std::vector<char*> exec_array(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace korvane
