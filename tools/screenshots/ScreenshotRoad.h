#pragma once
// The demo road walked on the running program for the documentation's
// pictures: the command lines are entered in the command box, then, when a
// friend is given, account management is enabled and the friend greeted; each
// tab of the main window is then grabbed as "<folder>/tab-<n>.png".
#include <filesystem>
#include <string>
#include <vector>

namespace vkr {

class MainWindow;

class ScreenshotRoad {
public:
    std::vector<std::string> commands;  // UTF-8 lines for the command box
    std::string friendQq;               // empty: the account page is left alone
    std::string greeting;               // UTF-8

    void Walk(MainWindow& window) const;
    // True when every picture was saved.
    bool SavePictures(MainWindow& window, const std::filesystem::path& folder) const;

private:
    void GreetFriend(MainWindow& window) const;
};

}  // namespace vkr
