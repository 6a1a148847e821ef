#pragma once
// What the user is told when this computer has no WebView2 runtime: without it the program
// can show none of its windows, so it says what is missing and where to get it, in a dialog,
// before it ends.

#include <string>

namespace korvane::framework::win32 {

// Shows the dialog, naming the program `program`, and returns once the user has answered it.
// The main thread waits meanwhile, serving nothing: the program ends after the answer.
void tell_runtime_missing(const std::string& program);

}  // namespace korvane::framework::win32
