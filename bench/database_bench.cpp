// Benchmarks of the capabilities database on generated files.
//
//   build/release/bench/database_bench [--benchmark_filter=...]
//
// Load/300000 reads and builds a ~50 MB file of 300,000 pattern sections;
// the Load family shows that building is linear in the file size.
// Lookup compares the database's lookup with the literal reference on the
// same file and user agents; Match compares the matchers on a hostile pair.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/capabilities.h"
#include "database/wildcard_matcher.h"
#include "reference/recursive_matcher.h"
#include "reference/reference_lookup.h"
#include "support/caps_generator.h"
#include "support/scratch_dir.h"

namespace {

using marvoy::testing::GenerateCapabilities;
using marvoy::testing::GenerateUserAgents;

// One generated file per size, written once per process.
struct GeneratedFile {
  marvoy::testing::ScratchDir dir;
  std::string path;
  std::vector<std::string> patterns;
  std::size_t bytes = 0;
};

const GeneratedFile& FileWithSections(int sections) {
  static std::map<int, std::unique_ptr<GeneratedFile>> files;
  auto& file = files[sections];
  if (!file) {
    file = std::make_unique<GeneratedFile>();
    marvoy::testing::GeneratedCaps caps = GenerateCapabilities(sections, 42);
    file->path = file->dir.Write("caps.ini", caps.text);
    file->bytes = caps.text.size();
    file->patterns = std::move(caps.patterns);
  }
  return *file;
}

void Load(benchmark::State& state) {
  const GeneratedFile& file = FileWithSections(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    marvoy::TMarvoy caps(file.path);
    benchmark::DoNotOptimize(caps.Patterns().Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
  state.counters["MB"] = static_cast<double>(file.bytes) / 1e6;
}
BENCHMARK(Load)
    ->Arg(37500)
    ->Arg(75000)
    ->Arg(150000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

template <bool kReference>
void Lookup(benchmark::State& state) {
  const GeneratedFile& file = FileWithSections(static_cast<int>(state.range(0)));
  marvoy::TMarvoy caps(file.path);
  const std::vector<std::string> agents = GenerateUserAgents(file.patterns, 256, 7);
  std::size_t next = 0;
  for (auto _ : state) {
    marvoy::TStringList properties;
    const std::string& agent = agents[next++ % agents.size()];
    if constexpr (kReference) {
      marvoy::reference::ReferenceLookup(caps.CapabilitiesIni(), caps.Patterns(), agent,
                                         properties);
    } else {
      caps.Lookup(agent, &properties);
    }
    benchmark::DoNotOptimize(properties.Count());
  }
}
BENCHMARK(Lookup<false>)
    ->Name("Lookup/database")
    ->Arg(3000)
    ->Arg(30000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Lookup<true>)
    ->Name("Lookup/reference")
    ->Arg(3000)
    ->Arg(30000)
    ->Unit(benchmark::kMicrosecond);

// "*a*a*...*b" against a run of 'a': the worst case of a memoryless backtracker.
template <bool kReference>
void Match(benchmark::State& state) {
  std::string pattern;
  for (int i = 0; i < state.range(0); ++i) pattern += "*a";
  pattern += "*b";
  const std::string text(40, 'a');
  for (auto _ : state) {
    bool matched = kReference ? marvoy::reference::RecursiveMatchPattern(pattern, text)
                              : marvoy::MatchWildcard(pattern, text);
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(Match<false>)->Name("Match/bounded")->DenseRange(2, 5);
BENCHMARK(Match<true>)->Name("Match/recursive")->DenseRange(2, 5);

}  // namespace

BENCHMARK_MAIN();
