// The message pattern engine on its worst case and on ordinary filter work.
//
// A pattern of many starred items against a text that nearly matches makes
// plain backtracking take time as a power of the text length (the number of
// starred items); the default search records failures and stays linear.
// With a back-reference after the stars, failures are recorded together with
// the text of the group it reads, and the work stays a small power of the
// text length. The plain runs use texts short enough to finish.
#include "filter/regex.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr const char* kTwelveStars = "a*a*a*a*a*a*a*a*a*a*a*a*b";
constexpr const char* kFourStars = "a*a*a*a*b";

void search(benchmark::State& state, const char* pattern, const std::string& text,
            mkr::MatchMode mode) {
    mkr::CompiledPattern p;
    if (p.compile(pattern) != nullptr) {
        state.SkipWithError("pattern does not compile");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(p.exec(text.c_str(), mode));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void searchAs(benchmark::State& state, const char* pattern, mkr::MatchMode mode) {
    search(state, pattern, std::string(static_cast<std::size_t>(state.range(0)), 'a'), mode);
}

// Before: plain backtracking, twelve starred items, texts of 4 to 16 'a's.
void BM_TwelveStars_Plain(benchmark::State& state) {
    searchAs(state, kTwelveStars, mkr::MatchMode::Plain);
}
BENCHMARK(BM_TwelveStars_Plain)->DenseRange(4, 16, 4)->Unit(benchmark::kMillisecond);

// After: the default search, texts of 1 KiB to 1 MiB.
void BM_TwelveStars_Bounded(benchmark::State& state) {
    searchAs(state, kTwelveStars, mkr::MatchMode::Bounded);
}
BENCHMARK(BM_TwelveStars_Bounded)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Four starred items, where plain backtracking still finishes on longer texts,
// side by side with the default search on the same texts.
void BM_FourStars_Plain(benchmark::State& state) {
    searchAs(state, kFourStars, mkr::MatchMode::Plain);
}
BENCHMARK(BM_FourStars_Plain)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);

void BM_FourStars_Bounded(benchmark::State& state) {
    searchAs(state, kFourStars, mkr::MatchMode::Bounded);
}
BENCHMARK(BM_FourStars_Bounded)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);

// A back-reference after a starred group and many starred items, on a high
// character, 'a's and a 'b': the text nearly matches from every position.
constexpr const char* kBackRefAfterStars = "\\(a*\\)a*a*a*a*a*a*a*a*a**a*a**b\\1b";

void searchBackRef(benchmark::State& state, mkr::MatchMode mode) {
    std::string text = "\x8f";
    text.append(static_cast<std::size_t>(state.range(0)), 'a');
    text += 'b';
    search(state, kBackRefAfterStars, text, mode);
}

// Before: plain backtracking, texts of 6 to 14 'a's.
void BM_BackRefAfterStars_Plain(benchmark::State& state) {
    searchBackRef(state, mkr::MatchMode::Plain);
}
BENCHMARK(BM_BackRefAfterStars_Plain)->DenseRange(6, 14, 4)->Unit(benchmark::kMillisecond);

// After: the default search, texts of 14 to 1024 'a's.
void BM_BackRefAfterStars_Bounded(benchmark::State& state) {
    searchBackRef(state, mkr::MatchMode::Bounded);
}
BENCHMARK(BM_BackRefAfterStars_Bounded)
    ->Arg(14)
    ->Arg(22)
    ->RangeMultiplier(4)
    ->Range(64, 1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Ordinary filter work: one pattern against many short messages.
void BM_FilterMessages(benchmark::State& state) {
    std::string messages[64];
    for (int i = 0; i < 64; ++i)
        messages[i] = "Net N" + std::to_string(i) + " has " + std::to_string(i % 7) +
                      " unconnected pins on sheet " + std::to_string(i % 3) +
                      (i % 5 == 0 ? " (error: floating net)" : "");
    mkr::CompiledPattern p;
    if (p.compile("error.*net") != nullptr) {
        state.SkipWithError("pattern does not compile");
        return;
    }
    for (auto _ : state)
        for (const std::string& m : messages)
            benchmark::DoNotOptimize(p.exec(m.c_str()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
}
BENCHMARK(BM_FilterMessages);

} // namespace

BENCHMARK_MAIN();
