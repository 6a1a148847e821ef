#include "framework/win32/single_instance_guard.hpp"

#include <fmt/format.h>
#include <sddl.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/sys_error.hpp"
#include "platform/wide.hpp"

namespace korvane::framework::win32 {
namespace {

// Posted to the window to deliver what WM_COPYDATA took.
constexpr UINT DELIVER_MESSAGE = WM_APP + 1;
// A command line and a path each hold at most 32,767 characters; a hand-over is the folder and
// the arguments, each ended by a NUL.
constexpr std::size_t HANDOVER_MAX_UNITS = std::size_t{2} * 32768;
// How long a second launch waits for the running instance to take its arguments.
constexpr UINT HANDOVER_TIMEOUT_MS = 10000;

std::unexpected<std::string> failure(std::string_view what) {
    return fail(fmt::format("Einzelinstanz: {}: {}", what, SysError::last().text()));
}

// The user's SID as text ("S-1-5-21-..."): the mutex's Local\ namespace is the session's, and
// another user's program in the same session must not be taken for this one.
Result<std::wstring> user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return failure("Benutzerkennung");
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::byte> buffer(size);
    const bool read = GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0;
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!read) {
        SetLastError(error);
        return failure("Benutzerkennung");
    }
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        return failure("Benutzerkennung");
    }
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

// The running program's working folder, then each argument, every one ended by a NUL.
std::wstring handover_payload(const std::vector<std::string>& args) {
    std::error_code error;
    std::wstring payload = std::filesystem::current_path(error).native();
    payload.push_back(L'\0');
    for (const std::string& arg : args) {
        payload += widen(arg);
        payload.push_back(L'\0');
    }
    return payload;
}

Result<void> hand_over(const std::wstring& class_name, const std::wstring& payload) {
    COPYDATASTRUCT data{};
    data.dwData = SingleInstanceGuard::HANDOVER_TAG;
    data.cbData = static_cast<DWORD>(payload.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(payload.data());
    // Every window of the name is asked until one takes the launch: one that is being released
    // refuses it.
    for (HWND found = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr);
         found != nullptr;
         found = FindWindowExW(HWND_MESSAGE, found, class_name.c_str(), nullptr)) {
        DWORD_PTR taken = FALSE;
        if (SendMessageTimeoutW(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                HANDOVER_TIMEOUT_MS, &taken) != 0 &&
            taken == TRUE) {
            return {};
        }
    }
    return fail("Einzelinstanz: die laufende Instanz nimmt den Start nicht an");
}

bool valid_app_id(const std::string& app_id) {
    // Part of a kernel object's name (no backslash) and of a window class's (at most 256
    // characters, with the SID).
    return !app_id.empty() && app_id.size() <= 128 &&
           app_id.find_first_of("\\/") == std::string::npos;
}

}  // namespace

Result<std::unique_ptr<SingleInstanceGuard>> SingleInstanceGuard::acquire(
    const std::string& app_id, const std::vector<std::string>& args, SecondLaunch on_second_launch,
    const std::function<void()>& end_this_process) {
    if (!valid_app_id(app_id)) {
        return fail(fmt::format("Einzelinstanz: {} ist keine gueltige Anwendungskennung", app_id));
    }
    auto sid = user_sid();
    if (!sid) {
        return std::unexpected(sid.error());
    }
    const std::wstring key = widen(app_id) + L"-" + *sid;

    if (!register_owned_window_class<SingleInstanceGuard>(key.c_str())) {
        return failure("Fensterklasse");
    }
    std::unique_ptr<SingleInstanceGuard> guard(
        new SingleInstanceGuard(key, std::move(on_second_launch)));
    // The window comes before the mutex: whoever finds the mutex then finds the window of the
    // process that made it.
    if (CreateWindowExW(0, key.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                        GetModuleHandleW(nullptr), guard.get()) == nullptr) {
        return failure("Fenster");
    }
    guard->mutex_ = CreateMutexW(nullptr, FALSE, (L"Local\\" + key).c_str());
    if (guard->mutex_ == nullptr) {
        return failure("Sperre");
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return guard;
    }
    // A second launch: its own window goes first, so that only the running instance's is found.
    guard.reset();
    if (auto handed = hand_over(key, handover_payload(args)); !handed) {
        return std::unexpected(handed.error());
    }
    end_this_process();
    return std::unique_ptr<SingleInstanceGuard>();
}

SingleInstanceGuard::SingleInstanceGuard(std::wstring class_name, SecondLaunch on_second_launch)
    : class_name_(std::move(class_name)),
      on_second_launch_(std::move(on_second_launch)),
      owner_thread_(GetCurrentThreadId()) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    release();
    if (const HWND window = window_.load(); window != nullptr) {
        DestroyWindow(window);
    }
    // Fails while another guard of this process for the same id still has a window: it stays.
    UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
}

void SingleInstanceGuard::release() {
    if (released_.exchange(true)) {
        return;
    }
    if (mutex_ != nullptr) {
        CloseHandle(mutex_);
    }
    const HWND window = window_.load();
    if (window == nullptr) {
        return;
    }
    // A window is destroyed by its own thread only; until then it refuses every hand-over.
    if (GetCurrentThreadId() == owner_thread_) {
        DestroyWindow(window);
    } else {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

LRESULT SingleInstanceGuard::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCCREATE:
            window_ = window;
            return DefWindowProcW(window, message, wparam, lparam);
        case WM_COPYDATA:
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries a pointer
            return take(reinterpret_cast<const COPYDATASTRUCT*>(lparam)) ? TRUE : FALSE;
        case DELIVER_MESSAGE:
            deliver();
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

// The data comes from another process: anything but the exact form is refused.
bool SingleInstanceGuard::take(const COPYDATASTRUCT* data) {
    if (released_ || data == nullptr || data->dwData != HANDOVER_TAG || data->lpData == nullptr ||
        data->cbData % sizeof(wchar_t) != 0 ||
        data->cbData > HANDOVER_MAX_UNITS * sizeof(wchar_t)) {
        return false;
    }
    std::wstring_view text(static_cast<const wchar_t*>(data->lpData),
                           data->cbData / sizeof(wchar_t));
    if (text.empty() || text.back() != L'\0') {
        return false;
    }
    text.remove_suffix(1);
    const std::size_t folder_end = text.find(L'\0');
    if (folder_end == std::wstring_view::npos) {
        return false;
    }
    // The folder, absolute and with a UTF-8 form, and at least the program's own path.
    std::filesystem::path cwd(text.substr(0, folder_end));
    if (!cwd.is_absolute() || !is_valid_utf16(cwd.native())) {
        return false;
    }
    std::vector<std::string> args;
    for (std::size_t start = folder_end + 1;;) {
        const std::size_t end = std::min(text.find(L'\0', start), text.size());
        const std::wstring_view arg = text.substr(start, end - start);
        if (!is_valid_utf16(arg)) {
            return false;
        }
        args.push_back(narrow(arg));
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
    if (args.front().empty()) {
        return false;
    }
    pending_.push_back(Launch{std::move(args), std::move(cwd)});
    PostMessageW(window_.load(), DELIVER_MESSAGE, 0, 0);
    return true;
}

void SingleInstanceGuard::deliver() {
    std::vector<Launch> launches;
    launches.swap(pending_);
    for (Launch& launch : launches) {
        if (released_) {
            return;
        }
        on_second_launch_(std::move(launch.args), std::move(launch.cwd));
    }
}

}  // namespace korvane::framework::win32
