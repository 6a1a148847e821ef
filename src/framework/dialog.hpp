#pragma once
// Native message boxes and OK/Cancel questions, for the program and, through
// "dialog:message" {message, title?, kind?, buttons?}, for pages (answer: true for OK).

#include <functional>
#include <string_view>

#include "framework/dialogs.hpp"
#include "framework/plugin.hpp"

namespace korvane::framework {

class DialogPlugin final : public Plugin {
  public:
    static constexpr std::string_view NAME = "dialog";

    std::string_view name() const override { return NAME; }
    Result<void> initialize(AppHandle& app, const Json& settings) override;
    std::string_view page_script() const override;
    bool call(AppHandle& app, std::string_view operation, const CommandCall& call,
              Responder& respond) override;

    // Shows the dialog and returns at once; `answer` runs on the main thread, true for OK.
    // Any thread.
    void show(MessageDialog dialog, std::function<void(bool)> answer) const;

  private:
    // The application owns its plugins, so it outlives them.
    AppCore* core_ = nullptr;
};

}  // namespace korvane::framework
