// Cost of MatchName: a pattern of many stars against a long name that it
// almost matches (where a naive recursive search takes exponential time),
// and the everyday masks of a directory listing.
#include <benchmark/benchmark.h>

#include <string>

#include "match/match.h"

namespace {

void BM_ManyStarsNoMatch(benchmark::State& state)
{
    LoadNationalTables();
    const std::string name(255, 'a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatchName("*a*a*a*a*a*a*a*a*a*a*b", name.c_str(), 0x60));
    }
}
BENCHMARK(BM_ManyStarsNoMatch);

void BM_ManyStarsNoMatchOs2(benchmark::State& state)
{
    LoadNationalTables();
    const std::string name(255, 'a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatchName("*a*a*a*a*a*a*a*a*a*a*b", name.c_str(), 0xE1));
    }
}
BENCHMARK(BM_ManyStarsNoMatchOs2);

void BM_OrdinaryMask(benchmark::State& state)
{
    LoadNationalTables();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatchName("*.TXT", "release-notes.txt", 0xE1));
        benchmark::DoNotOptimize(MatchName("[A-K]*.c", "Makefile.c", 0x60));
    }
}
BENCHMARK(BM_OrdinaryMask);

void BM_ExclusionPrefix(benchmark::State& state)
{
    LoadNationalTables();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MatchName("/home/user/src/*", "/home/user/src/zarn/build/CMakeFiles/x.o", 0x1E1));
    }
}
BENCHMARK(BM_ExclusionPrefix);

}  // namespace
