#pragma once
// The deferral of an event: a handler that takes one answers later, and the runtime reads the
// event's outcome only when the deferral is completed; without one, when the handlers return.

#include <functional>
#include <memory>

#include "com_object.hpp"

namespace korvane::standin {

class Deferral;

// Held by event arguments that offer GetDeferral.
class Deferrable {
  public:
    HRESULT take_deferral(ICoreWebView2Deferral** deferral);
    // Runs `read_outcome` now when no deferral is outstanding, else when the last one taken is
    // completed.
    void when_answered(std::function<void()> read_outcome);

  private:
    struct State {
        int outstanding = 0;
        std::function<void()> read_outcome;
    };
    friend class Deferral;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class Deferral : public ComObject<ICoreWebView2Deferral> {
  public:
    explicit Deferral(std::shared_ptr<Deferrable::State> state);
    HRESULT STDMETHODCALLTYPE Complete() override;

  private:
    std::shared_ptr<Deferrable::State> state_;
    bool completed_ = false;
};

}  // namespace korvane::standin
