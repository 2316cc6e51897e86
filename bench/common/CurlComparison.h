#pragma once
// Our download against the curl command-line tool fetching the same URL in
// the same run: each round times both, and rounds alternate who goes first,
// so neither always meets a warmer cache or a quieter machine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vkr::bench {

// Runs arguments[0] (looked up on PATH) and waits for it; true when it exited with 0.
bool RunAndWait(const std::vector<std::string>& arguments);

class CurlComparison {
public:
    CurlComparison(std::string url, std::filesystem::path curlTarget);

    // Times ours (which reports its own failure to state) and curl once each.
    void Round(benchmark::State& state, const std::function<void()>& ours);

    double oursSeconds() const { return oursSeconds_; }
    double curlSeconds() const { return curlSeconds_; }

private:
    std::string url_;
    std::filesystem::path curlTarget_;
    double oursSeconds_ = 0;
    double curlSeconds_ = 0;
    int rounds_ = 0;
};

}  // namespace vkr::bench
