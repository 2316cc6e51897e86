#pragma once
// "端口占用自检": before a launch, the port of Mirai's HTTP API settings is
// tested. Held by a leftover of this run directory, the port repair clears it
// (with its usual pane lines); held by any other process, one "[WARN]" line
// names it and the launch goes on.
#include <filesystem>
#include <optional>
#include <string_view>

#include "console/ConsoleServices.h"

namespace vkr {

class PortRepair;

class PortSelfCheck {
public:
    PortSelfCheck(PortRepair& repair, ConsoleServices services, std::filesystem::path runDirectory);

    void Run();

    // The top-level "port:" of the HTTP API's settings text; std::nullopt when
    // there is none or it is not a port number. "host: 0.0.0.0\nport: 8080\n" => 8080.
    static std::optional<int> ReadPort(std::string_view settingsText);

private:
    PortRepair& repair_;
    ConsoleServices services_;
    std::filesystem::path runDirectory_;
};

}  // namespace vkr
