/*
 * Spawns command-line programs and times our download against curl, adding each side's seconds to
 * a running total. Round uses rounds_ to flip the order on every call: round 0 times ours first,
 * round 1 times curl first, and so on.
 */
#include "bench/common/CurlComparison.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

extern char** environ;

namespace vkr::bench {
namespace {

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool RunAndWait(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks up argv[0] on PATH. The char pointers stay valid because arguments
    // outlives the call, and the trailing nullptr ends the list.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A nonzero exit and a death by signal both count as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CurlComparison::CurlComparison(std::string url, std::filesystem::path curlTarget)
    : url_(std::move(url)), curlTarget_(std::move(curlTarget)) {}

void CurlComparison::Round(benchmark::State& state, const std::function<void()>& ours) {
    auto timeOurs = [&] { oursSeconds_ += Seconds(ours); };
    auto timeCurl = [&] {
        // curl starts without a previous copy too, so it never pays for freeing one inside its timing.
        std::filesystem::remove(curlTarget_);
        curlSeconds_ += Seconds([&] {
            if (!RunAndWait({"curl", "-s", "-o", curlTarget_.string(), url_})) state.SkipWithError("curl failed");
        });
    };
    if (rounds_++ % 2 == 0) {
        timeOurs();
        timeCurl();
    } else {
        timeCurl();
        timeOurs();
    }
}

}  // namespace vkr::bench
