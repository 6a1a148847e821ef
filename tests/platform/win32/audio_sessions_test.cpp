// The audio sessions on Core Audio, as far as Wine has them, and the session calls against a
// session control of the test's own where Wine's answers nothing but "not implemented".
//
// CMake runs the suites WithoutAudioDevice and WithAudioDevice each under its own sound set-up
// of Wine: no output device at all, and ALSA's null device.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>
#include <objbase.h>
#include <wrl/client.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio_session_factory.hpp"
#include "platform/web_view_audio.hpp"
#include "platform/win32/audio_session_control.hpp"
#include "support/windows_text.hpp"

namespace korvane {
namespace {

using Microsoft::WRL::ComPtr;

// This process's environment block, as every program it starts gets it.
std::wstring environment_block() {
    wchar_t* block = GetEnvironmentStringsW();
    std::wstring out;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        out += entry;
        out += L'\n';
    }
    FreeEnvironmentStringsW(block);
    return out;
}

// The sessions are named through Core Audio once they play: the environment, which every
// program this process starts would inherit, gets nothing for the web views.
TEST(AudioStreamProperties, AreNotExportedThroughTheEnvironment) {
    const std::wstring before = environment_block();
    export_audio_stream_properties("korvane");
    EXPECT_EQ(environment_block(), before);
    EXPECT_EQ(web_view_env_names(), std::vector<std::string>{});
}

TEST(AudioSessionsThread, JoinsTheMultithreadedApartmentForGood) {
    APTTYPE before = APTTYPE_CURRENT;
    APTTYPE after = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    std::thread([&] {
        APTTYPEQUALIFIER ignored = APTTYPEQUALIFIER_NONE;
        if (FAILED(CoGetApartmentType(&before, &ignored))) {
            before = APTTYPE_CURRENT;  // in no apartment
        }
        make_audio_sessions("korvane").reset();
        ASSERT_TRUE(SUCCEEDED(CoGetApartmentType(&after, &qualifier)));
    }).join();
    EXPECT_NE(before, APTTYPE_MTA) << "a new thread is in no apartment of its own";
    EXPECT_EQ(after, APTTYPE_MTA);
    EXPECT_EQ(qualifier, APTTYPEQUALIFIER_NONE) << "a member, not a guest of another thread's";
}

TEST(WithoutAudioDevice, TheListingFailsWithTheSystemsText) {
    const auto sessions = make_audio_sessions("korvane");
    const auto listed = sessions->list();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), "Element not found. (0x80070490)");
}

// Wine 8 has the device, its session manager and this process's own session, but neither the
// list of sessions nor their names: the listing gets as far as Wine goes, and a name is refused
// with Wine's answer.
TEST(WithAudioDevice, TheListingGetsAsFarAsWineGoes) {
    const auto sessions = make_audio_sessions("korvane");
    const auto listed = sessions->list();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), "Not implemented. (0x80004001)");

    ComPtr<IMMDeviceEnumerator> devices;
    ComPtr<IMMDevice> device;
    ComPtr<IAudioSessionManager2> manager;
    ComPtr<IAudioSessionControl> control;
    ComPtr<IAudioSessionControl2> control2;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                           IID_PPV_ARGS(&devices))));
    ASSERT_TRUE(SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device)));
    ASSERT_TRUE(SUCCEEDED(device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr,
                                           reinterpret_cast<void**>(manager.GetAddressOf()))));
    ComPtr<IAudioSessionEnumerator> listing;
    EXPECT_EQ(manager->GetSessionEnumerator(&listing), E_NOTIMPL);
    ASSERT_TRUE(SUCCEEDED(manager->GetAudioSessionControl(nullptr, 0, &control)));
    ASSERT_TRUE(SUCCEEDED(control.As(&control2)));
    EXPECT_EQ(session_process_id(*control2.Get()), GetCurrentProcessId());
    EXPECT_EQ(session_display_name(*control.Get()), fail("Not implemented. (0x80004001)"));
    EXPECT_EQ(set_session_display_name(*control.Get(), "korvane"),
              fail("Not implemented. (0x80004001)"));
    EXPECT_EQ(set_session_icon_path(*control.Get(), "C:\\korvane.exe"),
              fail("Not implemented. (0x80004001)"));
}

// A session control that answers as the test says and records what it was given.
class RecordingControl final : public IAudioSessionControl2 {
  public:
    HRESULT result = S_OK;
    // What GetDisplayName hands out (a copy in COM's memory); nothing: a null pointer.
    std::optional<std::wstring> name;
    DWORD process_id = 0;
    std::optional<std::wstring> set_name;
    std::optional<std::wstring> set_icon;
    bool event_context_given = false;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetState(AudioSessionState*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR* out) override {
        *out = nullptr;
        if (name) {
            const std::size_t bytes = (name->size() + 1) * sizeof(wchar_t);
            *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
            std::memcpy(*out, name->c_str(), bytes);
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR value, LPCGUID context) override {
        set_name = value;
        event_context_given = event_context_given || context != nullptr;
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetIconPath(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIconPath(LPCWSTR value, LPCGUID context) override {
        set_icon = value;
        event_context_given = event_context_given || context != nullptr;
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetGroupingParam(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGroupingParam(LPCGUID, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterAudioSessionNotification(IAudioSessionEvents*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterAudioSessionNotification(IAudioSessionEvents*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSessionIdentifier(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSessionInstanceIdentifier(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProcessId(DWORD* out) override {
        *out = process_id;
        return result;
    }
    HRESULT STDMETHODCALLTYPE IsSystemSoundsSession() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDuckingPreference(BOOL) override { return E_NOTIMPL; }
};

TEST(AudioSessionControl, TheDisplayNameIsReadAsUnicodeTextOrRefused) {
    const wchar_t lone_surrogate[] = {L'k', static_cast<wchar_t>(0xD800), L'\0'};
    const struct {
        HRESULT result;
        std::optional<std::wstring> name;
        Result<std::string> read;
    } cases[] = {
        {S_OK, L"korvane", "korvane"},
        {S_OK, L"", ""},
        {S_OK, L"J\u00FCrgens \U0001F600", "J\xC3\xBCrgens \xF0\x9F\x98\x80"},
        {S_OK, std::nullopt, fail("die Audio-Sitzung hat keinen Namen")},
        {S_OK, lone_surrogate, fail("der Name der Audio-Sitzung ist kein Unicode-Text")},
        {E_ACCESSDENIED, L"korvane", fail("Access denied. (0x80070005)")},
    };
    for (const auto& [result, name, read] : cases) {
        RecordingControl control;
        control.result = result;
        control.name = name;
        EXPECT_EQ(session_display_name(control), read) << testing::utf8(name.value_or(L"-"));
    }
}

TEST(AudioSessionControl, NameAndIconGoInAsUtf16WithoutAnEventContext) {
    RecordingControl control;
    ASSERT_EQ(set_session_display_name(control, "korvane \xC3\xA4"), Result<void>());
    EXPECT_EQ(control.set_name, L"korvane \u00E4");
    const wchar_t lone_surrogate[] = {L'C', L':', L'\\', static_cast<wchar_t>(0xDC00), L'.', L'e',
                                      L'x', L'e', L'\0'};
    ASSERT_EQ(set_session_icon_path(control, std::filesystem::path(lone_surrogate)),
              Result<void>());
    EXPECT_EQ(control.set_icon, L"C:\\\uFFFD.exe");
    EXPECT_FALSE(control.event_context_given);

    control.result = E_ACCESSDENIED;
    EXPECT_EQ(set_session_display_name(control, "korvane"), fail("Access denied. (0x80070005)"));
    EXPECT_EQ(set_session_icon_path(control, "C:\\korvane.exe"),
              fail("Access denied. (0x80070005)"));
}

TEST(AudioSessionControl, TheProcessIdOrNothing) {
    RecordingControl control;
    control.process_id = 4242;
    EXPECT_EQ(session_process_id(control), 4242u);
    control.result = E_FAIL;
    EXPECT_EQ(session_process_id(control), std::nullopt);
}

}  // namespace
}  // namespace korvane
