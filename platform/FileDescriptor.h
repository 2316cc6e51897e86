#pragma once
// A move-only owner of one file descriptor: the descriptor is closed when its
// owner goes, is reset, or receives another one by move. Functions that only
// use a descriptor take the NativeHandle (borrowed, never closed by them).
#include <utility>

namespace vkr {

// A file descriptor; kNullHandle is the null handle.
using NativeHandle = int;
inline constexpr NativeHandle kNullHandle = -1;

class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    // Takes ownership of handle (kNullHandle: owns nothing).
    explicit FileDescriptor(NativeHandle handle) noexcept : handle_(handle) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : handle_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    NativeHandle Get() const noexcept { return handle_; }
    bool IsOpen() const noexcept { return handle_ != kNullHandle; }
    explicit operator bool() const noexcept { return IsOpen(); }

    // Gives the descriptor up without closing it; the owner is null afterwards.
    NativeHandle Release() noexcept { return std::exchange(handle_, kNullHandle); }
    // Closes the held descriptor, if any, and owns handle instead.
    void Reset(NativeHandle handle = kNullHandle) noexcept;

private:
    NativeHandle handle_ = kNullHandle;
};

}  // namespace vkr
