// Arbitrary bytes as the backup store's manifest and journal (separated by "\n%%\n"), read by
// the store's own readers from memory, as its loader reads them after taking them from the
// store's folder. Only the readers run: nothing is restored or deleted, and no file is touched.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/patches/backup_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vk::BackupStore store("/nonexistent-vkfuzz/data/");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find("\n%%\n");
    if (store.loadManifest(input.substr(0, cut))) {
        for (const auto& t : store.targets())
            if (t.stack.empty() || !store.managed(t.rel)) __builtin_trap();
        // The layers of a target are found by its name (a damaged manifest may name it twice:
        // the first counts). The first entry of a stack is the game's own file, not a layer.
        const auto& all = store.targets();
        if (!all.empty())
            for (size_t i = 1; i < all[0].stack.size(); ++i)
                if (!store.hasLayer(all[0].rel, all[0].stack[i].owner)) __builtin_trap();
    }
    (void)vk::ParseSwitchJournal(cut == std::string_view::npos ? std::string_view() : input.substr(cut + 4));
    return 0;
}
