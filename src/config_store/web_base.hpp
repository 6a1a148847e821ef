#pragma once
// The origin of the service's web application for this machine.

#include <string>

namespace korvane {

// webUrl of the stored configuration when it has one (exactly as stored, even empty),
// otherwise DEFAULT_WEB_URL. Reads config.json at every call.
std::string web_base_url();

// The text without any trailing "/", for appending a path.
std::string without_trailing_slashes(std::string text);

}  // namespace korvane
