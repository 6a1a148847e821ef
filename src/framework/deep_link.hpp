#pragma once
// Links of the program's URL schemes (from the "deep-link" settings: {"desktop": {"schemes":
// [...]}}): the registration of a scheme for the current user (platform/url_scheme.hpp), the
// links the process was started with, and links the platform hands to the running program
// ("deep-link:get_current" for pages).
//
// On Linux a link opened while the program runs starts a second launch, which the
// single-instance guard hands over; so such a link reaches the program once, through the
// guard's callback, never also as a new-links delivery here.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin.hpp"
#include "platform/desktop_app.hpp"
#include "url/url.hpp"

namespace korvane::framework {

// Receives the payload of a delivery: a JSON list of the links' texts.
using DeepLinkListener = std::function<void(const Json& payload)>;

class DeepLinkPlugin final : public Plugin {
  public:
    static constexpr std::string_view NAME = "deep-link";

    std::string_view name() const override { return NAME; }
    Result<void> initialize(AppHandle& app, const Json& settings) override;
    bool call(AppHandle& app, std::string_view operation, const CommandCall& call,
              Responder& respond) override;
    // Hands the delivery to every listener.
    void on_links_opened(AppHandle& app, const Json& payload) override;

    const std::vector<std::string>& schemes() const { return schemes_; }
    // Makes this executable the current user's handler of the scheme.
    Result<void> register_scheme(std::string_view scheme) const;
    // The arguments of the start that are links of a configured scheme, in order; nothing
    // when there are none.
    Result<std::optional<std::vector<url::Url>>> current() const;
    // Main thread.
    void on_open_urls(DeepLinkListener listener);

  private:
    DesktopApp desktop_;
    std::vector<std::string> schemes_;
    std::vector<std::string> args_;
    std::vector<DeepLinkListener> listeners_;
};

}  // namespace korvane::framework
