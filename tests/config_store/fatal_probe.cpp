// A program that keeps the connector log and ends through a broken invariant, for the fatal
// tests: config_store_fatal_probe REASON writes one log line, then calls fatal(REASON).
#include "config_store/connector_log.hpp"
#include "platform/fatal.hpp"

int main(int argc, char** argv) {
    korvane::log_line("[test] vor dem Ende");
    korvane::fatal(argc > 1 ? argv[1] : "");
}
