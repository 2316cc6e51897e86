// 10,000 SendFriendMessage calls against the stand-in: the median round trip
// and how much the resident memory grows between the 1,000th and the last
// send (a client that leaks per request grows with every one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "api/BotCore.h"
#include "tests/common/StandinServer.h"

namespace vkr {
namespace {

constexpr int kSends = 10000;
// The first 1,000 sends are warm-up, and memory growth is measured from the RSS reading taken
// right after the 1,000th send.
constexpr int kWarmSends = 1000;

// VmRSS of this process in kilobytes.
long ResidentKb() {
    // This reads the VmRSS line of the Linux proc status file. Here substr(6) drops the "VmRSS:"
    // prefix, and stol skips the spaces and stops at " kB". A result of -1 means the line was not
    // found.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void BM_SendFriendMessage(benchmark::State& state) {
    test::StandinServer standin;
    BotCore core;
    // If the server fails to start or the session is refused, the benchmark is skipped rather than
    // timing sends that would fail.
    if (!standin.Ready() ||
        !core.Initialize(standin.BaseUrl(), test::StandinServer::kAuthKey, test::StandinServer::kBotQq)) {
        state.SkipWithError("the stand-in did not start or refused the session");
        return;
    }
    FriendApi friendApi = core.GetFriend(10001);
    MessageChain chain;
    chain.AddPlain("benchmark message");
    // With Iterations(1) below, this body runs once, so each counter describes a single batch of
    // 10,000 sends.
    for (auto _ : state) {
        std::vector<double> roundTripsMs;
        roundTripsMs.reserve(kSends);
        long rssAfterWarmKb = 0;
        int failures = 0;
        for (int i = 1; i <= kSends; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const SendResult result = friendApi.SendFriendMessage(chain);
            roundTripsMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (!result.Succeeded()) ++failures;
            // The counter i starts at 1, so this reading is taken right after exactly 1,000 sends.
            if (i == kWarmSends) rssAfterWarmKb = ResidentKb();
        }
        const long rssAfterRunKb = ResidentKb();
        // nth_element orders the times only far enough to put the correct value at index 5,000.
        // With an even count of 10,000, that is the upper of the two middle values.
        std::nth_element(roundTripsMs.begin(), roundTripsMs.begin() + kSends / 2, roundTripsMs.end());
        const double medianMs = roundTripsMs[kSends / 2];
        state.counters["median_ms"] = medianMs;
        // These targets are ratios, so a value above 1 misses the target; a median of 3 ms, for
        // example, gives 1.5.
        state.counters["median_vs_2ms_target"] = medianMs / 2.0;
        state.counters["rss_after_1000_MB"] = rssAfterWarmKb / 1024.0;
        state.counters["rss_after_10000_MB"] = rssAfterRunKb / 1024.0;
        state.counters["rss_growth_MB"] = (rssAfterRunKb - rssAfterWarmKb) / 1024.0;
        state.counters["rss_growth_vs_5MB_target"] = (rssAfterRunKb - rssAfterWarmKb) / 1024.0 / 5.0;
        state.counters["failed_sends"] = failures;
    }
}
BENCHMARK(BM_SendFriendMessage)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vkr

BENCHMARK_MAIN();
