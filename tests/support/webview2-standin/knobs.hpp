#pragma once
// What a test sets to play a runtime that fails or is old (standin_fail_next,
// standin_offer_web_view_version).

#include <windows.h>

namespace korvane::standin {

enum class Step { environment, controller };

// The failure set for the next creation of `step`, taken once; S_OK when none is set.
HRESULT take_failure(Step step);
void fail_next(Step step, HRESULT result);

// The highest N for which the web view answers ICoreWebView2_N (1 for ICoreWebView2 alone).
int offered_web_view_version();
void offer_web_view_version(int highest);

}  // namespace korvane::standin
