#pragma once
// Runs the stand-in as "java" in a temporary run directory and collects what
// it prints, so tests can wait for a text without polling.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/common/ChildUnderTest.h"

namespace vkr::test {

// Writes config/net.mamoe.mirai-api-http/setting.yml under dir; extraLines
// (ending in "\n") are appended.
void WriteSettings(const std::filesystem::path& dir, int port, const std::string& authKey,
                   const std::string& extraLines = "");

class StandinProcess : public ChildUnderTest {
public:
    using Env = std::map<std::string, std::string>;

    // Starts `java -cp "./libs/*" <main class>` (or the given arguments) in dir.
    StandinProcess(const std::filesystem::path& dir, const Env& env = {}, std::vector<std::string> args = {});
};

}  // namespace vkr::test
