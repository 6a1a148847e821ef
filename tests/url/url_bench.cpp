// Parsing speed: one pass over the wpt inputs, a typical https address, and a relative
// reference against a parsed base. node_url_bench.mjs times Node.js on the same inputs.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "url/form_urlencoded.hpp"
#include "url/url.hpp"
#include "wpt_data.hpp"

namespace {

using korvane::url::Url;

constexpr const char* TYPICAL = "https://www.example.com/path/to/page?query=1&b=2#section";

struct Input {
    std::string text;
    std::optional<Url> base;
};

std::vector<Input> wpt_inputs() {
    std::vector<Input> inputs;
    for (const auto& c : korvane::url::testing::load_wpt_cases()) {
        Input input{c.input, std::nullopt};
        if (c.base) {
            auto base = korvane::url::parse(*c.base);
            if (!base) {
                continue;
            }
            input.base = std::move(*base);
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

void BM_WptInputsPass(benchmark::State& state) {
    const std::vector<Input> inputs = wpt_inputs();
    for (auto _ : state) {
        for (const Input& input : inputs) {
            auto url = input.base ? korvane::url::parse(input.text, *input.base)
                                  : korvane::url::parse(input.text);
            benchmark::DoNotOptimize(url);
        }
    }
    state.counters["inputs"] = static_cast<double>(inputs.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}
BENCHMARK(BM_WptInputsPass)->Unit(benchmark::kMicrosecond);

void BM_TypicalHttps(benchmark::State& state) {
    for (auto _ : state) {
        auto url = korvane::url::parse(TYPICAL);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_TypicalHttps);

void BM_RelativeAgainstBase(benchmark::State& state) {
    const auto base = korvane::url::parse(TYPICAL);
    for (auto _ : state) {
        auto url = korvane::url::parse("../other/page.html?x=y", *base);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_RelativeAgainstBase);

void BM_InternationalHost(benchmark::State& state) {
    for (auto _ : state) {
        auto url = korvane::url::parse(
            "https://b\xc3\xbc"
            "cher.example/");
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_InternationalHost);

void BM_PairingQuery(benchmark::State& state) {
    const std::string query = "relay=wss%3A%2F%2Frelay.example%2Fws&box=b-1234&token=t0k3n+x";
    for (auto _ : state) {
        auto pairs = korvane::url::form_urlencoded_parse(query);
        benchmark::DoNotOptimize(pairs);
    }
}
BENCHMARK(BM_PairingQuery);

}  // namespace
