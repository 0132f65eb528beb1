#pragma once

// A small file system of a kind this machine's kernel has no driver for, made in an image file and
// mounted through its FUSE driver for the life of the object: FAT32 (fusefat), exFAT (exfat-fuse,
// on a loop device) and NTFS (ntfs-3g). Needs root, /dev/fuse and, for exFAT, a loop device; a test
// that cannot have them fails, it never passes without them.

#include <filesystem>
#include <functional>
#include <string>

#include "temp_folder.h"

namespace swfconv::test {

enum class TImageKind { ikFat32, ikExfat, ikNtfs };
using enum TImageKind;

const char* NameOf(TImageKind kind) noexcept;

class TMountedImage {
public:
    // Makes a 64 MiB image of kind, lets beforeMounting change the image itself (with mtools, say),
    // and mounts it. Raises std::runtime_error with the failing command's output.
    explicit TMountedImage(TImageKind kind,
                           const std::function<void(const std::filesystem::path& image)>& beforeMounting = {});
    // Unmounts, frees the loop device and removes the image, whatever the test did.
    ~TMountedImage();
    TMountedImage(const TMountedImage&) = delete;
    TMountedImage& operator=(const TMountedImage&) = delete;

    const std::filesystem::path& Root() const noexcept { return mountPoint_; }
    // Waits until the kernel no longer answers from what it learnt of the driver: for about a
    // second after a change, FUSE answers for each spelling of a name from its own cache, so that
    // another spelling of a replaced file still shows the old size, whoever replaced it.
    static void WaitForTheCacheToExpire();

private:
    void Unmount() noexcept;

    TTempFolder work_;
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    std::string loopDevice_;
    bool mounted_ = false;
};

}  // namespace swfconv::test
