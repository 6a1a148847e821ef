#pragma once
// The text of a COM call's failure.

#include <windows.h>

#include <string>

namespace korvane {

// The system's words for the result and its number: "Element not found. (0x80070490)"; for a
// number the system has no words for, "unbekannter Systemfehler (0x88890004)".
std::string com_error_text(HRESULT result);

}  // namespace korvane
