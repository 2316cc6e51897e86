#pragma once
// The C library switched to a comma-decimal locale (de_DE.UTF-8) for the
// object's life, as Qt does at start-up when the environment names one. The
// locale is compiled with localedef into a folder that LOCPATH points at
// (made once per user and reused); when that fails, active() is false and the
// test should skip with kSkipReason.
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vkr::test {

class CommaDecimalLocale {
public:
    static constexpr const char* kSkipReason =
        "no de_DE.UTF-8 locale: localedef could not make one (are the locale sources installed?)";

    CommaDecimalLocale() {
        const std::optional<std::filesystem::path> folder = LocaleFolder();
        if (!folder) return;
        if (const char* old = std::getenv("LOCPATH")) oldLocPath_ = old;
        setenv("LOCPATH", folder->c_str(), 1);
        if (const char* old = std::setlocale(LC_ALL, nullptr)) oldLocale_ = old;
        active_ =
            std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::string(std::localeconv()->decimal_point) == ",";
    }
    ~CommaDecimalLocale() {
        std::setlocale(LC_ALL, oldLocale_.c_str());
        if (oldLocPath_) {
            setenv("LOCPATH", oldLocPath_->c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return active_; }

private:
    // <tmp>/vkr-locales-<uid>/de_DE.UTF-8, compiled beside it and renamed into
    // place, so test programs running at once never see half a locale.
    static std::optional<std::filesystem::path> LocaleFolder() {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("vkr-locales-" + std::to_string(getuid()));
        const std::filesystem::path locale = folder / "de_DE.UTF-8";
        std::error_code error;
        if (std::filesystem::exists(locale / "LC_NUMERIC", error)) return folder;
        std::filesystem::create_directories(folder, error);
        const std::filesystem::path building = folder / ("building-" + std::to_string(getpid()));
        const std::string command = "localedef -i de_DE -f UTF-8 '" + building.string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {  // 1: made, with warnings
            std::filesystem::remove_all(building, error);
            return std::nullopt;
        }
        std::filesystem::rename(building, locale, error);
        if (error) std::filesystem::remove_all(building, error);  // another test was quicker
        if (!std::filesystem::exists(locale / "LC_NUMERIC", error)) return std::nullopt;
        return folder;
    }

    bool active_ = false;
    std::string oldLocale_ = "C";
    std::optional<std::string> oldLocPath_;
};

}  // namespace vkr::test
