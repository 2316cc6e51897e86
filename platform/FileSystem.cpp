#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"
#include "platform/Pipe.h"
#include "platform/RetryOnInterrupt.h"

namespace vkr {
namespace {

// Symbolic links are followed this many steps at most (as the kernel does).
constexpr int kMaxLinks = 40;

// The file a write to path lands in: path itself, or the end of its chain of
// symbolic links (which need not exist yet).
std::filesystem::path FinalTarget(std::filesystem::path path) {
    for (int step = 0; step < kMaxLinks; ++step) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) break;
        std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) break;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

// Gives the new file the mode and owner of the file it replaces. A file
// of another owner that this process cannot give away is refused.
bool TakeOverIdentity(NativeHandle fd, const struct stat& old) {
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;  // after fchown, which may clear set-id bits
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = RetryOnInterrupt([&] { return ::read(fd.Get(), buffer, sizeof buffer); });
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
    }
    return content;
}

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path target = FinalTarget(path);
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    std::filesystem::path temporary = target;
    temporary += ".vkr-tmp";
    // A new file gets the usual 0666 less the umask; a replacement starts
    // private and then takes the old file's mode and owner.
    FileDescriptor fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, replacing ? 0600 : 0666));
    if (!fd) return false;
    bool ok = (!replacing || TakeOverIdentity(fd.Get(), old)) && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    ok = ::close(fd.Release()) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd) return false;
    if (bytes.empty()) return true;
    const off_t before = ::lseek(fd.Get(), 0, SEEK_END);
    const ssize_t written = RetryOnInterrupt([&] { return ::write(fd.Get(), bytes.data(), bytes.size()); });
    if (written == static_cast<ssize_t>(bytes.size())) return ::close(fd.Release()) == 0;
    // A short write (full disk, size limit) would leave half of bytes glued to
    // whatever is appended next: cut the file back to where it ended.
    if (written > 0 && before >= 0) RetryOnInterrupt([&] { return ::ftruncate(fd.Get(), before); });
    return false;
}

bool CreateFolder(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directory(path, error);
    return std::filesystem::is_directory(path, error);
}

bool PathExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace vkr

namespace vkr {

bool ExistsButUnreadable(const std::filesystem::path& path) {
    return PathExists(path) && !ReadWholeFile(path).has_value();
}

}  // namespace vkr
