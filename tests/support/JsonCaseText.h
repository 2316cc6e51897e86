#pragma once
// How the JSON value tests write a result as the text their case tables expect.
#include <string>
#include <vector>

namespace vkr::test {

inline std::string Flag(bool value) { return value ? "true" : "false"; }

// "a,b,c"
inline std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

}  // namespace vkr::test
