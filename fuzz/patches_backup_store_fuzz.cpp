// Arbitrary bytes as the backup store's manifest and journal (separated by "\n%%\n"), read by
// the store's own loader. The store reads them only from its folder, so this target writes
// them there, in a memory file system (/dev/shm) when the machine has one. Only the readers
// run: nothing is restored or deleted.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/patches/backup_store.h"

namespace {

std::string g_root;

const std::string& DataFolder() {
    static const std::string data = [] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        // A run that crashed could not remove its folder: the folders of runs that are gone go.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("vkfuzz-store-", 0) != 0) continue;
            const long pid = std::strtol(name.c_str() + 13, nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(e.path(), ec);
        }
        g_root = std::string(base) + "/vkfuzz-store-" + std::to_string(::getpid());
        std::filesystem::create_directories(g_root + "/data/.vkbackup");
        std::atexit([] { std::filesystem::remove_all(g_root); });
        return g_root + "/data/";
    }();
    return data;
}

void Put(const std::string& path, const std::string& bytes) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vk::BackupStore store(DataFolder());
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find("\n%%\n");
    Put(store.folder() + "manifest", input.substr(0, cut));
    Put(store.folder() + "journal", cut == std::string::npos ? std::string() : input.substr(cut + 4));
    if (store.load()) {
        for (const auto& t : store.targets())
            if (t.stack.empty() || !store.managed(t.rel)) __builtin_trap();
        // The layers of a target are found by its name (a damaged manifest may name it twice:
        // the first counts). The first entry of a stack is the game's own file, not a layer.
        const auto& all = store.targets();
        if (!all.empty())
            for (size_t i = 1; i < all[0].stack.size(); ++i)
                if (!store.hasLayer(all[0].rel, all[0].stack[i].owner)) __builtin_trap();
    }
    (void)store.pending();
    return 0;
}
