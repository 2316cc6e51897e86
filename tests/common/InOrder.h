#pragma once
// Whether parts stand in a text one after another, as log lines and pane
// lines of one event should.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vkr::test {

// Success when every part is found in text, each after the one before it;
// the failure names the first part missing from its place.
testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts);

}  // namespace vkr::test
