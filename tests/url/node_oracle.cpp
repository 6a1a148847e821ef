#include "node_oracle.hpp"

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::url::testing {

Result<std::vector<nlohmann::json>> run_node_oracle(const std::string& script,
                                                    std::vector<std::string> args,
                                                    const std::vector<nlohmann::json>& inputs) {
    korvane::testing::TempDir dir;
    std::string lines;
    for (const nlohmann::json& input : inputs) {
        lines += input.dump();
        lines += '\n';
    }
    korvane::testing::write_text(dir / "inputs.jsonl", lines);
    Command command;
    command.program = "node";
    command.args = {script};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.args.push_back((dir / "inputs.jsonl").string());
    auto output = run_to_end(std::move(command));
    if (!output) {
        return fail("node did not run: " + output.error().text());
    }
    if (!output->status.success()) {
        return fail("node failed: " + output->status.text() + " " + output->err);
    }
    std::vector<nlohmann::json> results;
    results.reserve(inputs.size());
    const std::string& out = output->out;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = std::min(out.find('\n', start), out.size());
        results.push_back(nlohmann::json::parse(out.substr(start, end - start)));
        start = end + 1;
    }
    return results;
}

}  // namespace korvane::url::testing
