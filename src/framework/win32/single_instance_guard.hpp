#pragma once
// The single instance on Windows: a named mutex of the user's session (Local\ + the application
// id + the user's SID) tells a later process that one runs; the first process keeps a
// message-only window of a class of the same name, to which a later one sends its arguments
// and working folder with WM_COPYDATA before it ends.

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/win32/owned_window.hpp"
#include "platform/result.hpp"

namespace korvane::framework::win32 {

class SingleInstanceGuard {
  public:
    // Called on the thread that acquired, from its message loop, with a second launch's
    // arguments (its own path first) and working folder.
    using SecondLaunch = std::function<void(std::vector<std::string>, std::filesystem::path)>;

    // WM_COPYDATA's dwData of a hand-over; other data is refused.
    static constexpr ULONG_PTR HANDOVER_TAG = 0x4B56'5349;

    // On the thread that runs the message loop. The first process for `app_id` gets the guard.
    // A later one hands `args` and its working folder to the running instance and calls
    // `end_this_process`; should that return, the result holds no guard.
    static Result<std::unique_ptr<SingleInstanceGuard>> acquire(
        const std::string& app_id, const std::vector<std::string>& args,
        SecondLaunch on_second_launch, const std::function<void()>& end_this_process);
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;
    // On the thread that acquired.
    ~SingleInstanceGuard();

    // Any thread, once (later calls do nothing): gives up the mutex and the window, so that a
    // new process becomes the first; from now on no second launch is taken.
    void release();

    // The window that takes the hand-overs.
    HWND window() const { return window_.load(); }

  private:
    SingleInstanceGuard(std::wstring class_name, SecondLaunch on_second_launch);
    friend LRESULT CALLBACK owned_window_procedure<SingleInstanceGuard>(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    bool take(const COPYDATASTRUCT* data);
    void deliver();

    struct Launch {
        std::vector<std::string> args;
        std::filesystem::path cwd;
    };

    std::wstring class_name_;
    SecondLaunch on_second_launch_;
    DWORD owner_thread_;
    // Cleared by its own thread when the window is gone; read by release() on any thread.
    std::atomic<HWND> window_{nullptr};
    HANDLE mutex_ = nullptr;
    std::atomic<bool> released_{false};
    // Taken in WM_COPYDATA, delivered from a message of their own: the sender waits for the
    // answer to WM_COPYDATA and should not wait for what the program does with the launch.
    std::vector<Launch> pending_;
};

}  // namespace korvane::framework::win32
