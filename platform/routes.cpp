// What both systems share of the route port: the address check.
#include "platform/routes.h"

namespace vk {

bool parseDottedIPv4(const std::string& text, uint32_t& value) {
    uint32_t v = 0;
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t start = i;
        uint32_t part = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
            part = part * 10 + static_cast<uint32_t>(text[i] - '0');
            ++i;
        }
        // Leading zeros are refused: some parsers read them as octal.
        if (i == start || part > 255 || (i - start > 1 && text[start] == '0')) return false;
        v = v << 8 | part;
        ++parts;
        if (parts == 4) {
            if (i != text.size()) return false;
            value = v;
            return true;
        }
        if (i >= text.size() || text[i] != '.') return false;
        ++i;
    }
}

bool isDottedIPv4(const std::string& text) {
    uint32_t ignored = 0;
    return parseDottedIPv4(text, ignored);
}

}  // namespace vk
