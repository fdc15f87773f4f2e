/*
 * Picks the smallest visible area that holds the point.
 */
#include "client/win32/hover.h"

namespace vk::win32 {

std::string ControlAt(const std::vector<Area>& areas, POINT p) {
    const Area* best = nullptr;
    long bestSize = 0;
    for (const Area& a : areas) {
        if (!a.visible || !PtInRect(&a.rect, p)) continue;
        const long size = (a.rect.right - a.rect.left) * (a.rect.bottom - a.rect.top);
        // On equal sizes the first area listed wins, as only a strictly smaller one replaces it.
        if (!best || size < bestSize) {
            best = &a;
            bestSize = size;
        }
    }
    return best ? best->name : std::string();
}

}  // namespace vk::win32
