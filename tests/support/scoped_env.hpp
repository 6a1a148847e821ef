#pragma once
// Sets or unsets environment variables for one test and puts the old values back.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "support/windows_text.hpp"
#endif

namespace korvane::testing {

class ScopedEnv {
  public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            put(it->first, it->second);
        }
    }

    void set(const std::string& name, const std::string& value) {
        save(name);
        put(name, value);
    }

    void unset(const std::string& name) {
        save(name);
        put(name, std::nullopt);
    }

    // A value that is no Unicode text on this system: bytes that are not UTF-8 on POSIX, an
    // unpaired surrogate in Windows' UTF-16.
    void set_not_unicode(const std::string& name) {
        save(name);
#ifdef _WIN32
        const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'\0'};
        SetEnvironmentVariableW(utf16(name).c_str(), lone_surrogate);
#else
        put(name, "a\xFF");
#endif
    }

  private:
#ifdef _WIN32
    // The process's own environment block, which children inherit, in UTF-16; an empty value
    // is a value there too.
    static std::optional<std::string> get(const std::string& name) {
        const std::wstring key = utf16(name);
        std::wstring value(32767, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        value.resize(length);
        return utf8(value);
    }
    static void put(const std::string& name, const std::optional<std::string>& value) {
        SetEnvironmentVariableW(utf16(name).c_str(), value ? utf16(*value).c_str() : nullptr);
    }
#else
    static std::optional<std::string> get(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        return old ? std::optional<std::string>(old) : std::nullopt;
    }
    static void put(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
#endif

    void save(const std::string& name) {
        saved_.emplace_back(name, get(name));
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace korvane::testing
