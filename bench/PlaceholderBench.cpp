/*
 * Times a loop that only reads its own iteration count.
 */
#include <benchmark/benchmark.h>
static void placeholder (benchmark::State& s) { for (auto _ : s) benchmark::DoNotOptimize (s.iterations()); }
BENCHMARK (placeholder);
