#pragma once
// A small tmpfs mounted over a folder of a fixture game (its files copied in), for a file
// system of its own that fills up; unmounted at the end. Needs root; says why otherwise.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_ops.h"

namespace vk::test {

// A small tmpfs mounted over a folder of the game, its files copied in; unmounted at the end.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, const std::string& size) : folder_(folder) {
        if (::geteuid() != 0) {
            why_ = "needs root to mount a tmpfs";
            return;
        }
        const std::string saved = folder + ".saved";
        std::filesystem::rename(folder, saved);
        std::filesystem::create_directory(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            std::filesystem::remove(folder);
            std::filesystem::rename(saved, folder);
            return;
        }
        mounted_ = true;
        std::filesystem::copy(saved, folder, std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(saved);
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    const std::string& skipReason() const { return why_; }
    // Fills the file system up to `left` bytes.
    void fill(uint64_t left) {
        uint64_t free = 0;
        std::string e;
        FreeSpace(folder_, free, e);
        if (free > left) WriteFiller(free - left);
    }
    void unfill() { std::filesystem::remove(filler()); }

private:
    std::string filler() const { return folder_ + "/.filler"; }
    void WriteFiller(uint64_t n) {
        std::ofstream out(filler(), std::ios::binary);
        const std::string block(1 << 16, 'f');
        for (uint64_t done = 0; done < n && out; done += block.size())
            out.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), n - done)));
    }
    std::string folder_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace vk::test
