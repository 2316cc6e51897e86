#pragma once
// Small byte-string helpers every layer uses. Case folding is ASCII only:
// CP936 and UTF-8 lead and trail bytes are never letters to it.
#include <string>
#include <string_view>

namespace vkr {

char LowerAscii(char c);
std::string LowerAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Replaces every occurrence of from, scanning left to right and never inside
// what was put in; returns how many were replaced. An empty from replaces nothing.
size_t ReplaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace vkr
