#pragma once
// What the Settings window stores: "\MConfig\setting.vkr", section "Settings",
// CP936 like the other files of the run directory. Read once at start-up and
// whenever saved; both front ends use it.
//
// A missing file means the defaults. A file that exists but cannot be read
// keeps the defaults, and no save replaces it (the user's file is not lost to
// a form that never saw it).
#include <filesystem>

#include "console/PaneOptions.h"

namespace vkr {

struct ProgramSettings {
    PaneOptions pane;               // "颜色渲染", "最大行数"
    bool portSelfCheck = false;     // "端口占用自检"
    bool accountSelfCheck = false;  // "初始化自检"
    bool autoRestart = false;       // "Mirai意外退出时自动重启"

    enum class FileState { Missing, Read, Unreadable };
    struct Loaded;

    static constexpr const char* kFile = "\\MConfig\\setting.vkr";

    // The settings of runDirectory's file, with what was found there. A value
    // that cannot be understood keeps its default.
    static Loaded Load(const std::filesystem::path& runDirectory);
    // Writes every value; false (nothing changed) when the file exists but
    // cannot be read, or when a write fails.
    bool Save(const std::filesystem::path& runDirectory) const;
};

struct ProgramSettings::Loaded {
    ProgramSettings settings;
    FileState state = FileState::Missing;
};

}  // namespace vkr
