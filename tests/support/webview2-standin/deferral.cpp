#include "deferral.hpp"

#include <utility>

namespace korvane::standin {

HRESULT Deferrable::take_deferral(ICoreWebView2Deferral** deferral) {
    if (deferral == nullptr) {
        return E_POINTER;
    }
    ++state_->outstanding;
    *deferral = make<Deferral>(state_).Detach();
    return S_OK;
}

void Deferrable::when_answered(std::function<void()> read_outcome) {
    if (state_->outstanding == 0) {
        read_outcome();
        return;
    }
    state_->read_outcome = std::move(read_outcome);
}

Deferral::Deferral(std::shared_ptr<Deferrable::State> state)
    : ComObject({&IID_ICoreWebView2Deferral}), state_(std::move(state)) {}

// A second completion is refused, as the runtime refuses it.
HRESULT Deferral::Complete() {
    if (completed_) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    completed_ = true;
    if (--state_->outstanding == 0 && state_->read_outcome) {
        std::exchange(state_->read_outcome, nullptr)();
    }
    return S_OK;
}

}  // namespace korvane::standin
