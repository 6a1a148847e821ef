#include "node_oracle.hpp"

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::url::testing {

Result<std::vector<std::string>> run_node_oracle(const std::string& script,
                                                 std::vector<std::string> args,
                                                 const std::vector<std::string>& lines) {
    korvane::testing::TempDir dir;
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    korvane::testing::write_text(dir / "inputs.txt", text);
    Command command;
    command.program = "node";
    command.args = {script};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.args.push_back((dir / "inputs.txt").string());
    auto output = run_to_end(std::move(command));
    if (!output) {
        return fail("node did not run: " + output.error().text());
    }
    if (!output->status.success()) {
        return fail("node failed: " + output->status.text() + " " + output->err);
    }
    std::vector<std::string> results;
    results.reserve(lines.size());
    const std::string& out = output->out;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = std::min(out.find('\n', start), out.size());
        results.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return results;
}

}  // namespace korvane::url::testing
