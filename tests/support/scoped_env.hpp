#pragma once
// Sets or unsets environment variables for one test and puts the old values back.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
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

  private:
#ifdef _WIN32
    // The process's own environment block, which children inherit, in UTF-16; an empty value
    // is a value there too.
    static std::wstring wide(const std::string& text) {
        std::wstring out(text.size(), L'\0');
        out.resize(static_cast<std::size_t>(
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                static_cast<int>(out.size()))));
        return out;
    }
    static std::optional<std::string> get(const std::string& name) {
        const std::wstring key = wide(name);
        std::wstring value(32767, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        value.resize(length);
        std::string out(value.size() * 3, '\0');
        out.resize(static_cast<std::size_t>(
            WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                                out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
        return out;
    }
    static void put(const std::string& name, const std::optional<std::string>& value) {
        SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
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
