// The Download window as the user drives it (offscreen, the "下载" button's
// action), against the local update servers:
//
// BM_WindowDownloadVsCurl: one 200 MB entry through the window, against the
// curl command-line tool fetching the same file in the same run. Counters:
// window_MBps, curl_MBps and ratio (window / curl; the target is >= 0.8).
//
// BM_SecondRunOfTheDemoList: the demo list (with published digests) run twice
// into the same folder. Counters: first_run_file_requests and
// second_run_file_requests (the second must be 0: files in place and whole
// are skipped).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>

#include <chrono>
#include <fstream>
#include <string>

#include "app/DownloadWindow.h"
#include "log/LogWriter.h"
#include "platform/DialogService.h"
#include "platform/FileSystem.h"
#include "tests/common/TempDir.h"
#include "tests/common/UpdateServers.h"
#include "update/DownloadRun.h"
#include "update/UpdateSource.h"

namespace vkr {
namespace {

constexpr size_t kMegabyte = 1 << 20;
constexpr size_t kFileMegabytes = 200;

// The run's closing message boxes would wait for a click.
class SilentDialogs : public DialogService {
public:
    void ShowMessage(const std::string&, const std::string&) override {}
    void SetClipboardText(const std::string&) override {}
};

bool Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Servers {
    test::TempDir root;
    test::UpdateServers servers{root.path()};
    Servers() { setenv("VKR_CA_BUNDLE", servers.caBundle().c_str(), 1); }

    int FileRequests() const {
        int count = 0;
        for (const auto& request : servers.Requests())
            count += std::string(request["requestline"]).starts_with("GET /files/") ? 1 : 0;
        return count;
    }
};

struct RunFolder {
    test::TempDir folder;
    LogWriter log{folder.path()};
    RunFolder() {
        for (const char* name : {"MConfig", "Log"}) std::filesystem::create_directory(folder.path() / name);
    }
    DownloadOutcome RunWindow(const Servers& servers) {
        SilentDialogs dialogs;
        UpdateEndpoints endpoints;
        endpoints.resolverHost = servers.servers.UpdateHost();
        DownloadWindow window(dialogs, log, endpoints, folder.path());
        window.show();
        return window.StartDownload();
    }
};

void BM_WindowDownloadVsCurl(benchmark::State& state) {
    Servers servers;
    {
        std::string block(kMegabyte, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 % 251);
        std::filesystem::create_directories(servers.root.path() / "files");
        std::ofstream file(servers.root.path() / "files" / "big.bin", std::ios::binary);
        for (size_t i = 0; i < kFileMegabytes; ++i)
            file.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    servers.servers.WriteFile("resolve.json", R"({"https://s.cn/big": {"code": 200, "dow": "{files}/files/big.bin"}})");
    RunFolder run;
    WriteWholeFile(run.folder.path() / "MConfig" / "source.vkr",
                   "[Task]\r\n Number=1\r\n[1]\r\nDurl=https://s.cn/big\r\nDFiles=big.bin\r\n");
    const std::string url = servers.servers.FileUrl("big.bin");
    const std::string curlTarget = (run.folder.path() / "curl.bin").string();
    double windowSeconds = 0;
    double curlSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        std::filesystem::remove(run.folder.path() / "libs" / "big.bin");
        std::filesystem::remove(curlTarget);
        auto ours = [&] {
            windowSeconds += Seconds([&] {
                if (run.RunWindow(servers) != DownloadOutcome::Completed) state.SkipWithError("window run failed");
            });
        };
        auto theirs = [&] {
            curlSeconds += Seconds([&] {
                if (!Spawn({"curl", "-s", "-o", curlTarget, url})) state.SkipWithError("curl failed");
            });
        };
        // Alternate who goes first, so neither always meets a warmer cache.
        if (round++ % 2 == 0) {
            ours();
            theirs();
        } else {
            theirs();
            ours();
        }
    }
    const double bytes = static_cast<double>(kFileMegabytes * kMegabyte) * static_cast<double>(state.iterations());
    state.counters["window_MBps"] = bytes / windowSeconds / kMegabyte;
    state.counters["curl_MBps"] = bytes / curlSeconds / kMegabyte;
    state.counters["ratio"] = curlSeconds / windowSeconds;
}
BENCHMARK(BM_WindowDownloadVsCurl)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_SecondRunOfTheDemoList(benchmark::State& state) {
    Servers servers;
    // The demo tree (list with digests, resolver table, files) as the demo servers publish it.
    const std::string script = VKR_UPDATE_SERVERS_SCRIPT;
    const std::string code =
        "import sys; sys.path.insert(0, sys.argv[1]); import update_servers; "
        "update_servers.write_demo_tree(sys.argv[2])";
    if (!Spawn({"/usr/bin/python3", "-c", code, std::filesystem::path(script).parent_path().string(),
                servers.root.path().string()})) {
        state.SkipWithError("demo tree not written");
        return;
    }
    int first = 0;
    int second = 0;
    for (auto _ : state) {
        RunFolder run;
        SilentDialogs dialogs;
        UpdateEndpoints endpoints;
        endpoints.updateHost = servers.servers.UpdateHost();
        if (!RefreshUpdateSource(dialogs, run.log, endpoints, run.folder.path())) state.SkipWithError("refresh failed");
        const int before = servers.FileRequests();
        if (run.RunWindow(servers) != DownloadOutcome::Completed) state.SkipWithError("first run failed");
        const int afterFirst = servers.FileRequests();
        if (run.RunWindow(servers) != DownloadOutcome::Completed) state.SkipWithError("second run failed");
        first = afterFirst - before;
        second = servers.FileRequests() - afterFirst;
    }
    state.counters["first_run_file_requests"] = first;
    state.counters["second_run_file_requests"] = second;
}
BENCHMARK(BM_SecondRunOfTheDemoList)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vkr

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
