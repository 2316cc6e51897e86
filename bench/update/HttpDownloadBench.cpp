// HttpDownload of a 200 MB file from the local file host, against the curl
// command-line tool fetching the same file in the same run, and the resident
// memory the download needs (it must not grow with the file).
//
// Counters: vkr_MBps and curl_MBps (throughput of each in this run), ratio
// (vkr / curl, the target is >= 0.8), and peak_rss_growth_MB for a 20 MB and a
// 200 MB download (equal when memory does not grow with the file size).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/common/CurlComparison.h"
#include "bench/common/PatternFile.h"
#include "tests/common/TempDir.h"
#include "tests/common/UpdateServers.h"
#include "update/InetTransfer.h"

namespace vkr {
namespace {

using bench::kMegabyte;

struct Fixture {
    test::TempDir serverRoot;
    test::TempDir local;
    test::UpdateServers servers{serverRoot.path()};

    Fixture() {
        for (size_t megabytes : {20, 200})
            bench::WritePatternFile(serverRoot.path() / "files" / (std::to_string(megabytes) + "m.bin"), megabytes);
    }
};

Fixture& SharedFixture() {
    static Fixture fixture;
    return fixture;
}

long PeakRssKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void BM_HttpDownloadVsCurl(benchmark::State& state) {
    Fixture& fixture = SharedFixture();
    const std::string url = fixture.servers.FileUrl("200m.bin");
    const double bytes = 200.0 * kMegabyte;
    bench::CurlComparison comparison(url, fixture.local.path() / "curl.bin");
    for (auto _ : state) {
        InetTransfer transfer;
        int64_t last = 0;
        // Ours starts without a previous copy, as curl does, so it never pays for freeing one inside its timing.
        std::filesystem::remove(fixture.local.path() / "vkr.bin");
        comparison.Round(state, [&] {
            if (transfer.HttpDownload(url, fixture.local.path() / "vkr.bin",
                                      [&](int64_t, int64_t received, int64_t, int64_t) { last = received; }) != 0)
                state.SkipWithError("HttpDownload failed");
        });
        benchmark::DoNotOptimize(last);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["vkr_MBps"] = bytes * runs / comparison.oursSeconds() / kMegabyte;
    state.counters["curl_MBps"] = bytes * runs / comparison.curlSeconds() / kMegabyte;
    state.counters["ratio"] = comparison.curlSeconds() / comparison.oursSeconds();
}
BENCHMARK(BM_HttpDownloadVsCurl)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_ResidentMemory(benchmark::State& state) {
    Fixture& fixture = SharedFixture();
    const std::string name = std::to_string(state.range(0)) + "m.bin";
    long growth = 0;
    for (auto _ : state) {
        const long before = PeakRssKilobytes();
        InetTransfer transfer;
        if (transfer.HttpDownload(fixture.servers.FileUrl(name), fixture.local.path() / name) != 0)
            state.SkipWithError("HttpDownload failed");
        growth = std::max(growth, PeakRssKilobytes() - before);
    }
    state.counters["peak_rss_growth_MB"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(BM_ResidentMemory)->Arg(20)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vkr

BENCHMARK_MAIN();
