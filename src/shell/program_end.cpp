#include "shell/program_end.hpp"

#include "platform/clock.hpp"

namespace korvane {

void end_program_threads(AppState& state) {
    state.threads.close();
    ConnectorRuntime& runtime = *state.connector.runtime;
    shut_down_connector(runtime);
    // One bound for both groups: their threads were stopped together and end side by side.
    const auto began = clock().now();
    (void)runtime.threads.wait_idle_for(PROGRAM_END_WAIT);
    (void)state.threads.wait_idle_for(PROGRAM_END_WAIT - (clock().now() - began));
}

}  // namespace korvane
