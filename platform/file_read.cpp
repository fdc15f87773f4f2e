/*
 * Move-assigns an InputFile: it closes its own file, takes the other's handle and error text, and
 * leaves the other closed.
 */
#include "platform/file_read.h"

namespace vk {

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        error_ = std::move(other.error_);
        other.handle_ = -1;
    }
    return *this;
}

}  // namespace vk
