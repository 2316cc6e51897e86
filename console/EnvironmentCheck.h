#pragma once
// The menu's Java check: runs "java -version" and tells the user whether the
// expected version 15.0.2 is installed; when not, puts a JDK download page on
// the clipboard and logs what Java printed.
//
// A close of the program while Java is slow to answer ends the check at once:
// the close steps request a stop on the token the check was given, which
// kills "java" and skips everything the check would still have done.
#include <stop_token>
#include <string>

#include "console/ConsoleServices.h"

namespace vkr {

class EnvironmentCheck {
public:
    static constexpr const char* kExpectedVersion = "15.0.2";
    static constexpr const char* kDownloadPage = "https://www.jb51.net/softs/745289.html";

    explicit EnvironmentCheck(ConsoleServices services, std::stop_token stop = {});

    // True when the expected version was found (the user has been told
    // either way); false without a word when stopped.
    bool Run();

private:
    ConsoleServices services_;
    std::stop_token stop_;
};

}  // namespace vkr
