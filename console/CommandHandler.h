#pragma once
// The command box: every Enter is logged, then the line is either one of the
// program's own "vkr" commands or goes to Mirai Console's standard input.
// Commands compare byte for byte and case-sensitively.
//
// A text of several lines (a paste) is handled line by line, each line as if
// typed and entered on its own; a command never carries a line break (or a
// NUL) into a file or to Mirai.
#include <string>

#include "console/ConsoleServices.h"

namespace vkr {

class ConsoleHost;
class KeyRewrite;
class PortRepair;

class CommandHandler {
public:
    static constexpr int kEnterKey = 13;

    CommandHandler(ConsoleHost& host, KeyRewrite& keyRewrite, PortRepair& portRepair, ConsoleServices services);

    // Key pressed in the command box holding boxText. Enter enters the text
    // (Enter below) and returns true: the view then empties the box.
    bool OnKeyPressed(int keyCode, const std::string& boxText);

    // Entered text: each of its lines ("\r\n", "\r" or "\n" end one; a final
    // line break adds no empty line) is logged and handled in turn.
    void Enter(const std::string& text);

    // Runs the first matching entry of the command table. A command holding
    // CR, LF or NUL is refused with a "[WARN]" line.
    void Handle(const std::string& command);

private:
    void ShowHelp();
    void SetAccount(const std::string& command);
    void HandOverKey(const std::string& command);
    void Restart();

    ConsoleHost& host_;
    KeyRewrite& keyRewrite_;
    PortRepair& portRepair_;
    ConsoleServices services_;
};

}  // namespace vkr
