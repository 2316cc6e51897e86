#pragma once
// How the console pane shows Mirai's output: chosen in the Settings window,
// applied by the pane (and by the headless front end's standard output).

namespace vkr {

// Items of "颜色渲染", in the combo box's order.
enum class ColourMode {
    Colour,  // "彩色": ANSI SGR sequences rendered, never shown
    Mono,    // "单色": sequences hidden, no colours
    Raw,     // "原样": everything shown as it arrives
};

struct PaneOptions {
    ColourMode colourMode = ColourMode::Colour;
    int maxLines = 10000;  // "最大行数"; 0 keeps every line
};

}  // namespace vkr
