#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "mounted_image.h"
#include "child_process.h"

namespace swfconv::test {

namespace {

constexpr std::uintmax_t kImageSize = std::uintmax_t{64} << 20;
// statfs's f_type for every FUSE mount.
constexpr long kFuseMagic = 0x65735546;

// Runs command; raises with its output when it fails.
std::string Must(const std::string& command) {
    std::string output;
    if (const int status = RunCommand(command, output); status != 0) {
        throw std::runtime_error(command + " ended with status " + std::to_string(status) + ": " + output);
    }
    return output;
}

}  // namespace

const char* NameOf(TImageKind kind) noexcept {
    switch (kind) {
        case ikFat32:
            return "FAT32";
        case ikExfat:
            return "exFAT";
        case ikNtfs:
            return "NTFS";
    }
    return "?";
}

TMountedImage::TMountedImage(TImageKind kind,
                             const std::function<void(const std::filesystem::path& image)>& beforeMounting)
    : image_(work_.Path() / "image"), mountPoint_(work_.Path() / "mounted") {
    if (::geteuid() != 0) {
        throw std::runtime_error(std::string("mounting a ") + NameOf(kind) + " image needs root");
    }
    std::filesystem::create_directory(mountPoint_);
    { std::ofstream(image_, std::ios::binary); }
    std::filesystem::resize_file(image_, kImageSize);
    try {
        switch (kind) {
            case ikFat32:
                Must("mkfs.vfat -F 32 " + Quoted(image_));
                break;
            case ikExfat:
                Must("mkfs.exfat " + Quoted(image_));
                break;
            case ikNtfs:
                Must("mkntfs --force --quick " + Quoted(image_));
                break;
        }
        if (beforeMounting) {
            beforeMounting(image_);
        }
        switch (kind) {
            case ikFat32:
                Must("fusefat -o rw+ " + Quoted(image_) + " " + Quoted(mountPoint_));
                break;
            case ikExfat: {
                // As root exfat-fuse mounts a block device only.
                std::string device = Must("losetup --find --show " + Quoted(image_));
                loopDevice_ = device.substr(0, device.find('\n'));
                Must("mount.exfat-fuse " + loopDevice_ + " " + Quoted(mountPoint_));
                break;
            }
            case ikNtfs:
                Must("ntfs-3g " + Quoted(image_) + " " + Quoted(mountPoint_));
                break;
        }
        mounted_ = true;
        struct statfs mounted {};
        if (::statfs(mountPoint_.c_str(), &mounted) != 0 || mounted.f_type != kFuseMagic) {
            throw std::runtime_error(std::string("no FUSE file system at ") + mountPoint_.string());
        }
    } catch (...) {
        Unmount();
        throw;
    }
}

void TMountedImage::WaitForTheCacheToExpire() {
    // libfuse's attr_timeout and entry_timeout, which exfat-fuse does not let a mount change.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
}

TMountedImage::~TMountedImage() {
    Unmount();
}

void TMountedImage::Unmount() noexcept {
    std::string ignored;
    if (mounted_) {
        // umount waits for a block device's driver to let go. Lazily as the last resort: the
        // folder's removal must never reach into a file system still mounted there.
        RunCommand("umount " + Quoted(mountPoint_) + " || umount --lazy " + Quoted(mountPoint_), ignored);
        mounted_ = false;
    }
    if (!loopDevice_.empty()) {
        RunCommand("losetup --detach " + loopDevice_, ignored);
        loopDevice_.clear();
    }
}

}  // namespace swfconv::test
