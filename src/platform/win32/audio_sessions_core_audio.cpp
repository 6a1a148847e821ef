// The audio sessions on Windows: Core Audio's sessions of the default playback device.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>
// clang-format on

#include <fmt/format.h>

#include <charconv>
#include <utility>
#include <vector>

#include "platform/audio_session_factory.hpp"
#include "platform/win32/audio_session_control.hpp"
#include "platform/win32/com_error.hpp"

namespace korvane {
namespace {

using Microsoft::WRL::ComPtr;

// A call that yields an object: its failure, or a success without the object, is the error.
// The object is looked at here, after the call.
template <class Interface>
Result<void> obtained(HRESULT result, const ComPtr<Interface>& object, std::string_view call) {
    if (FAILED(result)) {
        return fail(com_error_text(result));
    }
    if (object == nullptr) {
        return fail(fmt::format("{} ohne Ergebnis", call));
    }
    return {};
}

// Every COM object is made, used and released on the thread that made this.
class CoreAudioSessions final : public AudioSessions {
  public:
    // The thread joins the multithreaded apartment once and for good: what the call reports is
    // of no matter (a thread that is in an apartment already stays there), and it never leaves.
    CoreAudioSessions() { (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

    // A session's id is its place in this listing; its control is kept until the next one.
    Result<std::vector<AudioSession>> list() override;
    Result<std::string> display_name(const AudioSession& session) override;
    Result<void> set_display_name(const AudioSession& session, std::string_view name) override;
    Result<void> set_icon_path(const AudioSession& session,
                               const std::filesystem::path& icon) override;

  private:
    // The call on the listed session's control; an error for an id the last listing did not
    // give.
    template <class Call>
    auto with_control(const AudioSession& session, Call call) const
        -> decltype(call(std::declval<IAudioSessionControl&>())) {
        std::size_t index = 0;
        const char* end = session.id.data() + session.id.size();
        const auto [stop, error] = std::from_chars(session.id.data(), end, index);
        if (error != std::errc() || stop != end || index >= controls_.size()) {
            return fail("die Audio-Sitzung ist nicht aus der letzten Liste");
        }
        return call(*controls_[index].Get());
    }

    std::vector<ComPtr<IAudioSessionControl>> controls_;
};

Result<std::vector<AudioSession>> CoreAudioSessions::list() {
    controls_.clear();
    // Released in the reverse order: the enumeration, the manager, the device, the enumerator.
    ComPtr<IMMDeviceEnumerator> devices;
    ComPtr<IMMDevice> device;
    ComPtr<IAudioSessionManager2> manager;
    ComPtr<IAudioSessionEnumerator> sessions;
    auto got = obtained(
        CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&devices)),
        devices, "CoCreateInstance");
    if (got) {
        got = obtained(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device), device,
                       "GetDefaultAudioEndpoint");
    }
    if (got) {
        got = obtained(device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr,
                                        reinterpret_cast<void**>(manager.GetAddressOf())),
                       manager, "Activate");
    }
    if (got) {
        got = obtained(manager->GetSessionEnumerator(&sessions), sessions, "GetSessionEnumerator");
    }
    int count = 0;
    if (got) {
        if (const HRESULT counted = sessions->GetCount(&count); FAILED(counted)) {
            got = fail(com_error_text(counted));
        }
    }
    if (!got) {
        return std::unexpected(std::move(got.error()));
    }
    std::vector<AudioSession> listed;
    for (int index = 0; index < count; ++index) {
        // A session whose controls cannot be had is left out.
        ComPtr<IAudioSessionControl> session;
        ComPtr<IAudioSessionControl2> session2;
        if (FAILED(sessions->GetSession(index, &session)) || session == nullptr ||
            FAILED(session.As(&session2)) || session2 == nullptr) {
            continue;
        }
        listed.push_back({std::to_string(controls_.size()), session_process_id(*session2.Get())});
        controls_.push_back(std::move(session));
    }
    return listed;
}

Result<std::string> CoreAudioSessions::display_name(const AudioSession& session) {
    return with_control(session, [](auto& control) { return session_display_name(control); });
}

Result<void> CoreAudioSessions::set_display_name(const AudioSession& session,
                                                 std::string_view name) {
    return with_control(session,
                        [&](auto& control) { return set_session_display_name(control, name); });
}

Result<void> CoreAudioSessions::set_icon_path(const AudioSession& session,
                                              const std::filesystem::path& icon) {
    return with_control(session,
                        [&](auto& control) { return set_session_icon_path(control, icon); });
}

}  // namespace

// Core Audio names no client: the product's name is of no use here.
std::unique_ptr<AudioSessions> make_audio_sessions(std::string_view /*product_name*/) {
    return std::make_unique<CoreAudioSessions>();
}

}  // namespace korvane
