/*
 * Gives tests a running child process and an HTTP client to it. SetUp writes settings on a free
 * port, starts the process, waits for its startup line and only then creates the client, so every
 * other member needs SetUp to have run first. Inject writes console commands and waits for each
 * acknowledgement, while Post and Get turn HTTP replies into an Answer. Auth and VerifiedSession
 * obtain a session key.
 */
#include "tests/tools/StandinApiFixture.h"

#include <fstream>

namespace vkr::test {

void StandinApi::SetUp() {
    port_ = FreePort();
    WriteSettings(dir_.path(), port_, kKey, ExtraSettings());
    StandinProcess::Env env = ExtraEnv();
    env["VKR_STANDIN_STARTUP_MS"] = "0";
    // Points VKR_STANDIN_RECORD at the file that RecordedLines later reads.
    env["VKR_STANDIN_RECORD"] = RecordFile().string();
    std::vector<std::string> args;
    // Only when the test supplies extra arguments does the process get a classpath and main class
    // in front of them. Otherwise its argument list stays empty.
    if (!ExtraArgs().empty()) {
        args = {"-cp", "./libs/*", "net.mamoe.mirai.console.terminal.MiraiConsoleTerminalLoader"};
        for (const std::string& arg : ExtraArgs()) args.push_back(arg);
    }
    standin_ = std::make_unique<StandinProcess>(dir_.path(), env, args);
    ASSERT_TRUE(standin_->WaitForOutput("mirai-console started successfully."));
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(10, 0);
}

Answer StandinApi::Post(const std::string& path, const std::string& body, const std::string& contentType) {
    httplib::Result result = client_->Post(path.c_str(), body, contentType.c_str());
    // A request that got no reply gives a default Answer.
    if (!result) return {};
    return {result->status, result->body, result->get_header_value("Content-Type")};
}

Answer StandinApi::Get(const std::string& path) {
    httplib::Result result = client_->Get(path.c_str());
    if (!result) return {};
    return {result->status, result->body, result->get_header_value("Content-Type")};
}

std::string StandinApi::WithKey(std::string text, const std::string& key) {
    // Replaces each $K in turn, resuming the search where the last replacement began.
    for (size_t at = text.find("$K"); at != std::string::npos; at = text.find("$K", at)) text.replace(at, 2, key);
    return text;
}

std::string StandinApi::Auth() {
    Json answer = Post("/auth", R"({"authKey":"velkorin-key"})").json();
    // Gives an empty key when the reply has no session member.
    return answer.value("session", "");
}

std::string StandinApi::VerifiedSession() {
    std::string key = Auth();
    Answer verified = Post("/verify", WithKey(R"({"sessionKey":"$K","qq":12345})", key));
    // EXPECT rather than ASSERT, so the key is still returned after a failed verification.
    EXPECT_EQ(verified.body, R"({"code":0,"msg":"success"})");
    return key;
}

void StandinApi::Inject(const std::string& command) {
    // Every accepted event is answered with one "... queued for N session(s)" line.
    standin_->WriteLine(command);
    // injected_ counts every command sent so far, and the output must show that many
    // acknowledgements. So each call waits for its own line, and the count must be raised before
    // the wait.
    ++injected_;
    ASSERT_TRUE(standin_->WaitForCount(" queued for ", injected_)) << command << "\n" << standin_->Output();
}

void StandinApi::Inject(std::initializer_list<std::string> commands) {
    for (const std::string& command : commands) Inject(command);
}

Json StandinApi::FetchedEvents(const std::string& key) {
    // Asks for up to 10 events with the session key and keeps only the data member of the reply.
    return Get(WithKey("/fetchMessage?sessionKey=$K&count=10", key)).json()["data"];
}

std::vector<Json> StandinApi::RecordedLines() const {
    std::ifstream in(RecordFile());
    std::vector<Json> lines;
    // With exceptions off, nlohmann's parse gives a discarded value for a line that is not JSON
    // instead of throwing.
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line, nullptr, false));
    return lines;
}

}  // namespace vkr::test
