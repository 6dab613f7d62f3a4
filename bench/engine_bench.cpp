// Measures the lookup engine on one capabilities file and one user-agent
// corpus, beside the literal reference algorithm, and prints a table and
// one JSON object.
//
//   engine_bench --sections N [--seed S] --agents FILE... [--caps FILE]
//                [--mutated N] [--reference-sample N] [--reference-budget SECONDS]
//                [--check-sample N] [--json FILE] [--plot-row FILE] [--loop-real ROUNDS]
//                [--save-caps FILE] [--slowest N] [--save-slowest FILE]
//   engine_bench --sections N --paired-sections M [--seed S] --agents FILE...
//
// The file is generated (realistic, seeded, from the real user agents as
// seeds) unless --caps names one; --save-caps keeps a copy of it. The corpus: the real user agents of the
// --agents files (JSON arrays or one per line), mutations of them, and
// adversarial ones. Every result of the engine is first compared with the
// literal reference on the sample where the reference is timed, and with
// the literal walks (bounded matcher) on a further sample of the whole
// corpus; the figures are printed only after that. --loop-real only looks
// up the real user agents ROUNDS times over and prints the mean time (and
// the construction's), for a profiler; --slowest lists the N slowest user
// agents of the corpus with the candidates they hand to the matcher, and
// --save-slowest writes them to a file, one per line, for --agents and a
// profiler (those holding a line break are left out). --paired-sections
// only measures the median lookup on the files of N and M sections side by
// side, in rounds that alternate between them, for the ratio of the two.
//
// Peak resident memory is measured in a child process that only builds the
// engine and looks up the real user agents, as the filter would.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "database/capabilities.h"
#include "foundation/string_list.h"
#include "reference/reference_lookup.h"
#include "support/agent_corpus.h"
#include "support/list_lines.h"
#include "support/realistic_caps.h"
#include "support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// VmHWM and VmRSS of this process, in KiB.
void ResidentMemory(long& peak_kib, long& now_kib) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) peak_kib = std::atol(line.c_str() + 6);
    if (line.rfind("VmRSS:", 0) == 0) now_kib = std::atol(line.c_str() + 6);
  }
}

// The child's part: build the engine, look up the user agents, report.
int MeasureMemory(const std::string& caps_path, const std::string& agents_path) {
  long base_peak = 0;
  long base_now = 0;
  ResidentMemory(base_peak, base_now);
  const std::vector<std::string> agents = marvoy::testing::ReadUserAgents(agents_path);
  marvoy::TMarvoy caps(caps_path);
  std::size_t lines = 0;
  for (const std::string& agent : agents) {
    marvoy::TStringList properties;
    caps.Lookup(agent, &properties);
    lines += static_cast<std::size_t>(properties.Count());
  }
  long peak = 0;
  long now = 0;
  ResidentMemory(peak, now);
  const marvoy::TMarvoy::MemoryUse use = caps.Memory();
  std::printf("base_kib=%ld peak_kib=%ld rss_kib=%ld ini=%zu catalogue=%zu prefilters=%zu properties=%zu lines=%zu\n",
              base_now, peak, now, use.ini, use.catalogue, use.prefilters, use.properties, lines);
  return 0;
}

struct Options {
  int sections = 20000;
  std::uint32_t seed = 42;
  std::vector<std::string> agent_files;
  std::string caps;
  int mutated = 20000;
  int reference_sample = 100;
  double reference_budget = 60;
  int check_sample = 3000;
  std::string json;
  std::string plot_row;
  int loop_real = 0;
  std::string save_caps;
  std::string save_slowest;
  int slowest = 0;
  int paired_sections = 0;
};

template <typename Work>
double MedianMilliseconds(int rounds, Work&& work) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const Clock::time_point start = Clock::now();
    work();
    times.push_back(MicrosecondsSince(start) / 1000.0);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())));
  return values[at];
}

std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text.substr(0, 100)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') ? c : '.';
  }
  return out;
}

// The timed corpus: the real user agents, their mutations, then the
// adversarial ones, in that order (the figures split it by those counts).
std::vector<std::string> JoinCorpus(const std::vector<std::string>& real, const std::vector<std::string>& mutated,
                                    const std::vector<std::string>& adversarial) {
  std::vector<std::string> corpus = real;
  corpus.insert(corpus.end(), mutated.begin(), mutated.end());
  corpus.insert(corpus.end(), adversarial.begin(), adversarial.end());
  return corpus;
}

// Looks up each of `agents` once (section and property list), keeping in
// `fastest` the shortest time each has taken so far.
void TimeFastest(marvoy::TMarvoy& caps, const std::vector<std::string>& agents, std::vector<double>& fastest) {
  for (std::size_t i = 0; i < agents.size(); ++i) {
    const Clock::time_point start = Clock::now();
    marvoy::TStringList properties;
    caps.Lookup(agents[i], &properties);
    fastest[i] = std::min(fastest[i], MicrosecondsSince(start));
  }
}

// The median lookup on two generated files of different sizes, timed in
// the same minute: rounds over the corpus alternate between the two
// engines (which one goes first alternates too), so that the machine's
// drift, which moves single runs by tens of percent, falls on both
// medians alike. Each user agent keeps its fastest of kRounds times. Each
// file's corpus is the one its single run times (the adversarial user
// agents made of its own patterns).
int PairedMedians(const Options& options, const std::vector<std::string>& real) {
  struct Side {
    int sections;
    std::unique_ptr<marvoy::TMarvoy> caps;
    std::vector<std::string> corpus;
    std::vector<double> fastest;
  };
  marvoy::testing::ScratchDir dir;
  const std::vector<std::string> mutated = marvoy::testing::MutateUserAgents(real, options.mutated, options.seed + 1);
  std::vector<Side> sides;
  for (const int sections : {options.sections, options.paired_sections}) {
    marvoy::testing::RealisticCaps generated =
        marvoy::testing::GenerateRealisticCapabilities(real, sections, options.seed);
    std::string name = "capabilities_";
    name += std::to_string(sections);
    name += ".ini";
    const std::vector<std::string> adversarial =
        marvoy::testing::AdversarialUserAgents(real, generated.patterns, options.seed + 2);
    Side side{sections, std::make_unique<marvoy::TMarvoy>(dir.Write(name, generated.text)),
              JoinCorpus(real, mutated, adversarial), {}};
    side.fastest.assign(side.corpus.size(), 1e300);
    sides.push_back(std::move(side));
  }
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      Side& side = sides[static_cast<std::size_t>((round + turn) % 2)];
      TimeFastest(*side.caps, side.corpus, side.fastest);
    }
  }
  const double first = Percentile(sides[0].fastest, 0.5);
  const double second = Percentile(sides[1].fastest, 0.5);
  std::printf("paired medians        %d sections %.2f us, %d sections %.2f us: %.2f x (rounds alternating)\n",
              sides[0].sections, first, sides[1].sections, second, second / first);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--measure-memory") == 0) return MeasureMemory(argv[2], argv[3]);
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "engine_bench: " << arg << " needs a value\n";
        std::exit(1);
      }
      return argv[++i];
    };
    if (arg == "--sections") options.sections = std::stoi(value());
    else if (arg == "--seed") options.seed = static_cast<std::uint32_t>(std::stoul(value()));
    else if (arg == "--agents") options.agent_files.push_back(value());
    else if (arg == "--caps") options.caps = value();
    else if (arg == "--mutated") options.mutated = std::stoi(value());
    else if (arg == "--reference-sample") options.reference_sample = std::stoi(value());
    else if (arg == "--reference-budget") options.reference_budget = std::stod(value());
    else if (arg == "--check-sample") options.check_sample = std::stoi(value());
    else if (arg == "--json") options.json = value();
    else if (arg == "--plot-row") options.plot_row = value();
    else if (arg == "--loop-real") options.loop_real = std::stoi(value());
    else if (arg == "--save-caps") options.save_caps = value();
    else if (arg == "--slowest") options.slowest = std::stoi(value());
    else if (arg == "--save-slowest") options.save_slowest = value();
    else if (arg == "--paired-sections") options.paired_sections = std::stoi(value());
    else {
      std::cerr << "engine_bench: unknown option " << arg << "\n";
      return 1;
    }
  }
  if (options.agent_files.empty()) {
    std::cerr << "engine_bench: give at least one --agents FILE of real user agents\n";
    return 1;
  }

  // The real user agents, each once.
  std::vector<std::string> real;
  {
    std::unordered_set<std::string> seen;
    for (const std::string& file : options.agent_files) {
      for (std::string& agent : marvoy::testing::ReadUserAgents(file)) {
        if (seen.insert(agent).second) real.push_back(std::move(agent));
      }
    }
  }
  if (options.paired_sections > 0) {
    if (!options.caps.empty()) {
      std::cerr << "engine_bench: --paired-sections times two generated files; it takes no --caps\n";
      return 1;
    }
    return PairedMedians(options, real);
  }
  marvoy::testing::ScratchDir dir;
  std::string caps_path = options.caps;
  std::vector<std::string> patterns;
  if (caps_path.empty()) {
    marvoy::testing::RealisticCaps generated =
        marvoy::testing::GenerateRealisticCapabilities(real, options.sections, options.seed);
    caps_path = dir.Write("capabilities.ini", generated.text);
    if (!options.save_caps.empty()) std::ofstream(options.save_caps, std::ios::binary) << generated.text;
    patterns = std::move(generated.patterns);
  }
  const std::string real_path = [&] {
    std::string text;
    for (const std::string& agent : real) {
      if (agent.find_first_of("\r\n") == std::string::npos) text += agent + "\n";
    }
    return dir.Write("real_agents.txt", text);
  }();
  if (options.loop_real > 0) {
    const Clock::time_point built = Clock::now();
    marvoy::TMarvoy caps(caps_path);
    std::printf("construction %.1f ms\n", MicrosecondsSince(built) / 1000.0);
    std::size_t lines = 0;
    double total_us = 0;
    double best_round_us = 1e300;
    for (int round = 0; round < options.loop_real; ++round) {
      const Clock::time_point start = Clock::now();
      for (const std::string& agent : real) {
        marvoy::TStringList properties;
        caps.Lookup(agent, &properties);
        lines += static_cast<std::size_t>(properties.Count());
      }
      const double round_us = MicrosecondsSince(start);
      total_us += round_us;
      best_round_us = std::min(best_round_us, round_us);
    }
    // The best round is the figure least disturbed by other processes.
    const auto agents = static_cast<double>(real.size());
    std::printf("%.3f us per lookup, %.3f us in the best round (%zu property lines)\n",
                total_us / (static_cast<double>(options.loop_real) * agents), best_round_us / agents, lines);
    return 0;
  }
  const std::size_t file_bytes = marvoy::testing::ReadFileBytes(caps_path).size();

  // Memory, in a process of its own.
  long base_kib = 0, peak_kib = 0, rss_kib = 0;
  std::string memory_line;
  {
    std::string command = "'";
    command += argv[0];
    command += "' --measure-memory '" + caps_path + "' '" + real_path + "'";
    FILE* child = ::popen(command.c_str(), "r");
    char buffer[512];
    while (child != nullptr && std::fgets(buffer, sizeof buffer, child) != nullptr) memory_line += buffer;
    if (child != nullptr) ::pclose(child);
    std::sscanf(memory_line.c_str(), "base_kib=%ld peak_kib=%ld rss_kib=%ld", &base_kib, &peak_kib, &rss_kib);
  }

  // Construction beside merely reading and splitting the same file.
  const double read_ms = MedianMilliseconds(3, [&] {
    const std::string text = marvoy::ReadFileText(caps_path);
    if (text.empty()) std::abort();
  });
  const double split_ms = MedianMilliseconds(3, [&] {
    const std::string text = marvoy::ReadFileText(caps_path);
    std::vector<std::string_view> lines;
    marvoy::SplitLines(text, [&](std::string_view line) { lines.push_back(line); });
    if (lines.empty()) std::abort();
  });
  const double load_lines_ms = MedianMilliseconds(3, [&] {
    marvoy::TStringList lines;
    lines.LoadLines(caps_path);
  });
  const double construct_ms = MedianMilliseconds(3, [&] { marvoy::TMarvoy built(caps_path); });
  marvoy::TMarvoy caps(caps_path);
  if (patterns.empty()) {
    for (const std::string_view entry : caps.Catalogue()) patterns.emplace_back(entry);
  }

  // The corpus.
  const std::vector<std::string> mutated = marvoy::testing::MutateUserAgents(real, options.mutated, options.seed + 1);
  const std::vector<std::string> adversarial =
      marvoy::testing::AdversarialUserAgents(real, patterns, options.seed + 2);
  const std::vector<std::string> corpus = JoinCorpus(real, mutated, adversarial);

  std::mt19937 random(options.seed + 3);
  std::vector<std::string> reference_sample = real;
  std::shuffle(reference_sample.begin(), reference_sample.end(), random);
  if (static_cast<int>(reference_sample.size()) > options.reference_sample) reference_sample.resize(static_cast<std::size_t>(options.reference_sample));

  // The engine's times: every user agent of the corpus and of the
  // reference's sample timed in five rounds, its fastest time kept. The
  // machine is shared: a preempted lookup says nothing about the engine
  // (the slowest user agent of twenty thousand would otherwise be the one
  // preempted in all its rounds), and its speed drifts over seconds, so
  // the rounds are spread over the run, between the reference's lookups.
  std::vector<double> fast(corpus.size(), 1e300);
  std::vector<double> fast_sample(reference_sample.size(), 1e300);
  constexpr int kRounds = 5;
  int rounds = 0;
  auto time_round = [&] {
    TimeFastest(caps, corpus, fast);
    // The speed-up is a throughput on the real user agents: their lookups
    // one after another, in passes that warm each other.
    for (int pass = 0; pass < 3; ++pass) TimeFastest(caps, reference_sample, fast_sample);
    ++rounds;
  };
  {
    std::vector<double> warm_up(real.size(), 1e300);
    TimeFastest(caps, real, warm_up);
  }
  time_round();

  // Agreement: the literal reference on the timed sample of real user
  // agents, the literal walks with the bounded matcher on a sample of the
  // whole corpus.
  int differing = 0;
  int compared = 0;
  std::vector<double> reference_times;
  double reference_total_us = 0;
  const marvoy::TStrings& catalogue_list = caps.Patterns();
  auto compare = [&](const std::string& agent, bool bounded, double* elapsed) {
    marvoy::TStringList expected;
    const Clock::time_point start = Clock::now();
    const std::string section = marvoy::reference::ReferenceLookup(caps.CapabilitiesIni(), catalogue_list, agent, expected, bounded);
    if (elapsed != nullptr) *elapsed = MicrosecondsSince(start);
    marvoy::TStringList actual;
    const std::string found = caps.Lookup(agent, &actual);
    ++compared;
    if (found != section || marvoy::testing::LinesOf(actual) != marvoy::testing::LinesOf(expected)) {
      ++differing;
      std::cerr << "DIFFERENT RESULT for \"" << Printable(agent) << "\": engine " << found << ", literal " << section << "\n";
    }
  };
  for (const std::string& agent : reference_sample) {
    double elapsed = 0;
    compare(agent, false, &elapsed);
    reference_times.push_back(elapsed);
    reference_total_us += elapsed;
    if (reference_times.size() == reference_sample.size() / 2) time_round();
    if (reference_total_us > options.reference_budget * 1e6) break;
  }
  time_round();
  {
    std::vector<std::string> check = corpus;
    std::shuffle(check.begin(), check.end(), random);
    if (static_cast<int>(check.size()) > options.check_sample) check.resize(static_cast<std::size_t>(options.check_sample));
    // Every adversarial user agent is checked, whatever the sample.
    check.insert(check.end(), adversarial.begin(), adversarial.end());
    const Clock::time_point start = Clock::now();
    for (const std::string& agent : check) {
      compare(agent, true, nullptr);
      if (MicrosecondsSince(start) > options.reference_budget * 1e6) break;
    }
  }

  while (rounds < kRounds) time_round();
  // The speed-up compares the two engines on the user agents the reference
  // looked up within its budget.
  reference_sample.resize(reference_times.size());
  fast_sample.resize(reference_times.size());
  double fast_sample_total = 0;
  for (const double t : fast_sample) fast_sample_total += t;
  std::vector<double> fast_real(fast.begin(), fast.begin() + static_cast<std::ptrdiff_t>(real.size()));
  std::vector<double> fast_adversarial(fast.end() - static_cast<std::ptrdiff_t>(adversarial.size()), fast.end());
  std::size_t worst = 0;
  for (std::size_t i = 0; i < fast.size(); ++i) {
    if (fast[i] > fast[worst]) worst = i;
  }
  const double median = Percentile(fast, 0.5);
  const double p99 = Percentile(fast, 0.99);
  const double maximum = fast[worst];
  const double reference_median = Percentile(reference_times, 0.5);
  const double reference_mean = reference_times.empty() ? 0 : reference_total_us / static_cast<double>(reference_times.size());
  const double fast_mean = fast_sample.empty() ? 0 : fast_sample_total / static_cast<double>(fast_sample.size());
  const double speedup = fast_mean > 0 ? reference_mean / fast_mean : 0;
  const double peak_mb = static_cast<double>(peak_kib) / 1024.0;
  // The peak that loading and the lookups added to the process, the
  // engine's own cost: the process's code and libraries are resident
  // before it, whatever the file (a web server's far more).
  const double grown_mb = static_cast<double>(peak_kib - base_kib) / 1024.0;
  const int sections = options.caps.empty() ? options.sections : static_cast<int>(caps.CapabilitiesIni().Sections().size());
  const double file_mb = static_cast<double>(file_bytes) / (1024.0 * 1024.0);

  std::printf("capabilities file     %s\n", caps_path.c_str());
  std::printf("sections              %d (catalogue %zu entries), %.1f MB\n", sections, caps.Catalogue().size(), file_mb);
  std::printf("corpus                %zu real, %zu mutated, %zu adversarial\n", real.size(), mutated.size(), adversarial.size());
  std::printf("agreement             %d compared, %d differing\n", compared, differing);
  std::printf("read file             %9.1f ms\n", read_ms);
  // Read and split as the reader reads a file (LoadLines: the whole file,
  // then a list of its lines); beside it the bare split into views, which
  // no lookup structure can approach: parsing the lines alone costs more.
  std::printf("read and split        %9.1f ms  (LoadLines; the split into views alone: %.1f ms)\n", load_lines_ms, split_ms);
  std::printf("construction          %9.1f ms  = %.2f x read and split (%.2f x the split into views)\n", construct_ms,
              construct_ms / load_lines_ms, construct_ms / split_ms);
  std::printf("peak resident memory  %9.1f MB  = %.2f x file size (peak of loading and lookups)\n", grown_mb, grown_mb / file_mb);
  std::printf("  whole process       %9.1f MB  = %.2f x file size (%.1f MB before loading)\n", peak_mb, peak_mb / file_mb,
              static_cast<double>(base_kib) / 1024.0);
  std::printf("engine lookup         median %.2f us, p99 %.2f us, max %.2f us (max/median %.1f)\n", median, p99, maximum, maximum / median);
  std::printf("  real user agents    median %.2f us, max %.2f us\n", Percentile(fast_real, 0.5), Percentile(fast_real, 1.0));
  std::printf("  adversarial         median %.2f us, max %.2f us\n", Percentile(fast_adversarial, 0.5), Percentile(fast_adversarial, 1.0));
  std::printf("  slowest             \"%s\" (%zu bytes)\n", Printable(corpus[worst]).c_str(), corpus[worst].size());
  if (options.slowest > 0) {
    std::vector<std::size_t> order(fast.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const std::size_t shown = std::min(order.size(), static_cast<std::size_t>(options.slowest));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                      [&](std::size_t a, std::size_t b) { return fast[a] > fast[b]; });
    std::ofstream saved;
    if (!options.save_slowest.empty()) saved.open(options.save_slowest, std::ios::binary);
    for (std::size_t k = 0; k < shown; ++k) {
      const std::string& agent = corpus[order[k]];
      std::printf("  %9.1f us  %5zu candidates  %4zu bytes  \"%s\"\n", fast[order[k]], caps.CandidateCount(agent),
                  agent.size(), Printable(agent).substr(0, 70).c_str());
      if (saved.is_open() && agent.find_first_of("\r\n") == std::string::npos) saved << agent << '\n';
    }
  }
  std::printf("literal reference     median %.0f us, mean %.0f us on %zu real user agents\n", reference_median, reference_mean, reference_times.size());
  std::printf("speed-up              %.0f x (mean time per lookup on the same real user agents)\n", speedup);
  std::printf("memory detail         %s", memory_line.c_str());

  std::ostringstream json;
  json << "{\"sections\": " << sections << ", \"catalogue\": " << caps.Catalogue().size()
       << ", \"file_bytes\": " << file_bytes << ", \"real\": " << real.size() << ", \"mutated\": " << mutated.size()
       << ", \"adversarial\": " << adversarial.size() << ", \"compared\": " << compared
       << ", \"differing\": " << differing << ", \"read_ms\": " << read_ms << ", \"read_split_ms\": " << split_ms
       << ", \"load_lines_ms\": " << load_lines_ms << ", \"construct_ms\": " << construct_ms
       << ", \"peak_rss_bytes\": " << peak_kib * 1024 << ", \"base_rss_bytes\": " << base_kib * 1024
       << ", \"lookup_median_us\": " << median
       << ", \"lookup_p99_us\": " << p99 << ", \"lookup_max_us\": " << maximum
       << ", \"reference_median_us\": " << reference_median << ", \"reference_mean_us\": " << reference_mean
       << ", \"reference_sample\": " << reference_times.size() << ", \"engine_mean_us_on_sample\": " << fast_mean
       << ", \"speedup\": " << speedup << "}";
  std::printf("%s\n", json.str().c_str());
  if (!options.json.empty()) std::ofstream(options.json) << json.str() << "\n";
  if (!options.plot_row.empty()) {
    std::ofstream(options.plot_row, std::ios::app) << sections << " " << median << " " << p99 << " "
                                                    << maximum << " " << reference_median << "\n";
  }
  return differing == 0 ? 0 : 3;
}
