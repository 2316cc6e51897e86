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

#include <QApplication>

#include <string>

#include "app/DownloadWindow.h"
#include "bench/common/CurlComparison.h"
#include "bench/common/PatternFile.h"
#include "log/LogWriter.h"
#include "platform/DialogService.h"
#include "platform/FileSystem.h"
#include "tests/common/TempDir.h"
#include "tests/common/UpdateServers.h"
#include "update/DownloadRun.h"
#include "update/UpdateSource.h"

namespace vkr {
namespace {

constexpr size_t kFileMegabytes = 200;

// The run's closing message boxes would wait for a click.
class SilentDialogs : public DialogService {
public:
    void ShowMessage(const std::string&, const std::string&) override {}
    void SetClipboardText(const std::string&) override {}
};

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
    bench::WritePatternFile(servers.root.path() / "files" / "big.bin", kFileMegabytes);
    servers.servers.WriteFile("resolve.json", R"({"https://s.cn/big": {"code": 200, "dow": "{files}/files/big.bin"}})");
    RunFolder run;
    WriteWholeFile(run.folder.path() / "MConfig" / "source.vkr",
                   "[Task]\r\n Number=1\r\n[1]\r\nDurl=https://s.cn/big\r\nDFiles=big.bin\r\n");
    const std::string url = servers.servers.FileUrl("big.bin");
    bench::CurlComparison comparison(url, run.folder.path() / "curl.bin");
    for (auto _ : state) {
        std::filesystem::remove(run.folder.path() / "libs" / "big.bin");
        comparison.Round(state, [&] {
            if (run.RunWindow(servers) != DownloadOutcome::Completed) state.SkipWithError("window run failed");
        });
    }
    const double bytes =
        static_cast<double>(kFileMegabytes * bench::kMegabyte) * static_cast<double>(state.iterations());
    state.counters["window_MBps"] = bytes / comparison.oursSeconds() / bench::kMegabyte;
    state.counters["curl_MBps"] = bytes / comparison.curlSeconds() / bench::kMegabyte;
    state.counters["ratio"] = comparison.curlSeconds() / comparison.oursSeconds();
}
BENCHMARK(BM_WindowDownloadVsCurl)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_SecondRunOfTheDemoList(benchmark::State& state) {
    Servers servers;
    // The demo tree (list with digests, resolver table, files) as the demo servers publish it.
    const std::string script = VKR_UPDATE_SERVERS_SCRIPT;
    const std::string code =
        "import sys; sys.path.insert(0, sys.argv[1]); import update_servers; "
        "update_servers.write_demo_tree(sys.argv[2])";
    if (!bench::RunAndWait({"/usr/bin/python3", "-c", code, std::filesystem::path(script).parent_path().string(),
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
