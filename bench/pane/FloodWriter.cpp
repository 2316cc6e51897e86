// Writes Mirai-like coloured lines to standard output as fast as it can, for
// the pane benchmarks: "pane_flood_writer COUNT [PAUSE_AFTER]". With
// PAUSE_AFTER it stops after that many lines until a line arrives on standard
// input, so the reader can measure the program in between.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

std::string MiraiLine(long index) {
    // Mirai's INFO colour, a group message with Chinese text, and the resets Mirai ends each line with.
    return "\x1b[92m2026-12-12 18:04:52 I/Bot.10001: [测试群(12345678)] 用户(87654321) -> 第" + std::to_string(index) +
           "条消息 hello world\x1b[0m\x1b[m\n";
}

bool WriteAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(1, text.data() + done, text.size() - done);
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const long count = std::atol(argv[1]);
    const long pauseAfter = argc > 2 ? std::atol(argv[2]) : -1;
    std::string buffer;
    for (long i = 0; i < count; ++i) {
        buffer += MiraiLine(i);
        const bool pauseHere = i + 1 == pauseAfter;
        if (buffer.size() >= 64 * 1024 || pauseHere || i + 1 == count) {
            if (!WriteAll(buffer)) return 1;
            buffer.clear();
        }
        if (pauseHere) {
            std::string go;
            std::getline(std::cin, go);
        }
    }
    return 0;
}
