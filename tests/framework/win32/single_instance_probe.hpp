#pragma once
// What the single-instance probe (single_instance_probe.cpp) ends with.

namespace korvane::testing {

// It became the first instance (and gave the instance up again at once).
inline constexpr int PROBE_FIRST = 0;
// The guard failed; its text is on standard error.
inline constexpr int PROBE_FAILED = 1;
// It handed its launch over to the running instance.
inline constexpr int PROBE_HANDED_OVER = 3;

}  // namespace korvane::testing
