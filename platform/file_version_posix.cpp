/*
 * Finds this project's version record in a Linux program file by walking the section headers of a
 * 64-bit ELF image held in memory. Each header offset and size is checked against the buffer
 * before it is read, so a truncated or malformed file yields an empty result rather than a read
 * past the end. SystemFileVersion has nothing to read here and always returns false.
 */
#include <elf.h>

#include <cstring>

#include "platform/file_version.h"

namespace vk {

namespace {

// The bytes of the ".vkversion" section of a 64-bit ELF file, or "" when there is none.
std::string ElfSection(const std::string& file) {
    if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
        file[EI_CLASS] != ELFCLASS64)
        return {};
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    // e_shnum is bounded by how many headers fit after e_shoff: a 1000-byte file with e_shoff 936
    // holds at most one 64-byte header.
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff == 0 || eh.e_shoff > file.size() ||
        eh.e_shnum > (file.size() - eh.e_shoff) / sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
        return {};
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, file.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
        return sh;
    };
    const Elf64_Shdr names = section(eh.e_shstrndx);
    if (names.sh_offset > file.size() || names.sh_size > file.size() - names.sh_offset) return {};
    static const char kName[] = ".vkversion";
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_name >= names.sh_size || names.sh_size - sh.sh_name < sizeof kName) continue;
        if (std::memcmp(file.data() + names.sh_offset + sh.sh_name, kName, sizeof kName) != 0) continue;
        if (sh.sh_type == SHT_NOBITS || sh.sh_offset > file.size() || sh.sh_size > file.size() - sh.sh_offset) return {};
        return file.substr(sh.sh_offset, sh.sh_size);
    }
    return {};
}

}  // namespace

bool SystemFileVersion(const std::string&, std::string&) { return false; }

std::string OwnVersionSection(const std::string& bytes) { return ElfSection(bytes); }

}  // namespace vk
