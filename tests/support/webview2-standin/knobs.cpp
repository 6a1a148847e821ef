#include "knobs.hpp"

#include <utility>

namespace korvane::standin {
namespace {

HRESULT environment_failure = S_OK;
HRESULT controller_failure = S_OK;
int web_view_version = 10;

HRESULT& failure_of(Step step) {
    return step == Step::environment ? environment_failure : controller_failure;
}

}  // namespace

// std::exchange returns the failure that was set and puts S_OK back, so a set failure is returned
// by only one creation.
HRESULT take_failure(Step step) {
    return std::exchange(failure_of(step), S_OK);
}

void fail_next(Step step, HRESULT result) {
    failure_of(step) = result;
}

int offered_web_view_version() {
    return web_view_version;
}

void offer_web_view_version(int highest) {
    web_view_version = highest;
}

}  // namespace korvane::standin
