// Soak of the real filter module in the in-process host: many requests
// with distinct user agents from many threads, then many load and unload
// cycles, watching resident memory. Memory must stay flat after warm-up;
// under LeakSanitizer the run also proves that nothing leaks.
//
//   filter_soak MODULE CAPS_FILE [REQUESTS] [THREADS] [CYCLES]
//
// Prints the figures; exit status 1 when resident memory grew by more than
// the allowance after warm-up, or a request got wrong headers.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/isapi_host/in_process_server.h"
#include "support/scratch_dir.h"

namespace {

using marvoy::host::HeaderField;
using marvoy::host::InProcessServer;

// Resident set of this process, in KiB.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

// Distinct user agents shaped like real ones, so lookups take the same
// paths as live traffic while no two requests share a text.
std::string UserAgent(long n) {
  switch (n % 4) {
    case 0:
      return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" +
             std::to_string(100 + n % 40) + ".0." + std::to_string(n) + ".0 Safari/537.36";
    case 1:
      return "Mozilla/5.0 (X11; Linux x86_64; rv:" + std::to_string(n) + ".0) Gecko/20100101 Firefox/" +
             std::to_string(90 + n % 40) + ".0";
    case 2:
      return "curl/8." + std::to_string(n % 10) + "." + std::to_string(n);
    default:
      return "SoakClient/" + std::to_string(n) + " (\r\nline\nbreak\x1B[0m)";
  }
}

constexpr char kConfig[] =
    "[marvoy]\ndebug=0\n[fields]\nX-Caps-Browser=Browser\nX-Caps-Version=Version\n"
    "X-Caps-Platform=Platform\n";

// Allowed growth after warm-up. The allocator settles its arenas during
// warm-up; a leak of even a few bytes per request or a database per load
// would exceed this by far (a million requests, a thousand loads).
constexpr long kAllowanceKiB = 2048;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: filter_soak MODULE CAPS_FILE [REQUESTS] [THREADS] [CYCLES]\n");
    return 2;
  }
  const long requests = argc > 3 ? std::atol(argv[3]) : 1000000;
  const int threads = argc > 4 ? std::atoi(argv[4]) : 16;
  const long cycles = argc > 5 ? std::atol(argv[5]) : 1000;
  const bool check_memory = std::getenv("MARVOY_SOAK_NO_MEMORY_CHECK") == nullptr;

  marvoy::testing::ScratchDir dir;
  const std::string module = dir.path() + "MARVOYFILTER.so";
  std::filesystem::copy_file(argv[1], module);
  std::filesystem::copy_file(argv[2], dir.path() + "marvoy.ini");
  dir.Write("MARVOYFILTER.ini", kConfig);
  bool ok = true;

  {
    const long before_load = ResidentKiB();
    InProcessServer server(module);
    const long loaded = ResidentKiB();
    std::atomic<long> next{0};
    std::atomic<long> wrong{0};
    long warm = 0;
    auto run_until = [&](long limit) {
      std::vector<std::thread> pool;
      for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
          for (long n; (n = next.fetch_add(1)) < limit;) {
            const std::vector<HeaderField> headers =
                server.HandleRequest({{"User-Agent", UserAgent(n)}});
            if (headers.size() != 4 || headers[1].name != "X-Caps-Browser") ++wrong;
          }
        });
      }
      for (std::thread& thread : pool) thread.join();
    };
    run_until(requests / 10);  // warm-up
    warm = ResidentKiB();
    run_until(requests);
    const long end = ResidentKiB();
    std::printf("requests: %ld from %d threads, distinct user agents\n", requests, threads);
    std::printf("  resident KiB: before load %ld, loaded %ld, after warm-up (%ld) %ld, end %ld, "
                "growth after warm-up %+ld\n",
                before_load, loaded, requests / 10, warm, end, end - warm);
    if (wrong > 0) {
      std::printf("  FAILED: %ld requests got wrong headers\n", wrong.load());
      ok = false;
    }
    if (check_memory && end - warm > kAllowanceKiB) {
      std::printf("  FAILED: resident memory grew after warm-up\n");
      ok = false;
    }
  }

  const long warm_cycles = cycles / 10;
  long warm = 0;
  for (long cycle = 0; cycle < cycles; ++cycle) {
    if (cycle == warm_cycles) warm = ResidentKiB();
    InProcessServer server(module);
    server.HandleRequest({{"User-Agent", UserAgent(cycle)}});
  }
  const long end = ResidentKiB();
  std::printf("load/unload cycles: %ld\n", cycles);
  std::printf("  resident KiB: after warm-up (%ld) %ld, end %ld, growth after warm-up %+ld\n",
              warm_cycles, warm, end, end - warm);
  if (check_memory && end - warm > kAllowanceKiB) {
    std::printf("  FAILED: resident memory grew over the cycles\n");
    ok = false;
  }
  std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
  return ok ? 0 : 1;
}
