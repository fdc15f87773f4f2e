/*
 * Builds the throwaway folders the check tests run in and the archives they read. GameFolder makes
 * a fresh folder under the system temporary folder, with the game folder in its game/ subfolder
 * and bait files beside it. Names use backslashes as the game's lists do, and osPath maps them
 * onto that root for file, folder, exists and read alike. outsideSnapshot lets a test show that
 * nothing outside game/ changed, and MakeArchive writes archives with a name block, a directory
 * and one block per member.
 */
#include "game_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vk::test {

GameFolder::GameFolder() {
    // A new folder of our own in the temporary folder (written with '/', on Windows too).
    std::random_device random;
    // create_directory returns false for a folder that already exists, so a clash simply draws
    // another random number, up to 100 times.
    for (int attempt = 0; attempt < 100 && outside_.empty(); ++attempt) {
        const fs::path p = fs::temp_directory_path() / ("vkcheck" + std::to_string(random()));
        if (fs::create_directory(p)) outside_ = p.generic_string() + "/";
    }
    if (outside_.empty()) throw std::runtime_error("no temporary folder");
    root_ = outside_ + "game/";
    fs::create_directories(root_);
    // Something outside the game folder that hostile names could try to reach.
    std::ofstream(outside_ + "secret.txt") << "keep me";
    fs::create_directories(outside_ + "data");
    std::ofstream(outside_ + "data/fmparam3.dat") << "outside";
}

GameFolder::~GameFolder() {
    std::error_code ec;
    // Restores owner permissions on the root before removal, and the error_code overloads keep the
    // destructor from throwing.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(outside_, ec);
}

// Backslashes become '/', and the name is appended to root_ as given, with no case matching or
// ".." handling.
std::string GameFolder::osPath(const std::string& name) const {
    std::string p = name;
    for (char& c : p)
        if (c == '\\') c = '/';
    return root_ + p;
}

// Creates missing parent folders, truncates any old file and returns *this for chaining; a failed
// write throws.
GameFolder& GameFolder::file(const std::string& name, const std::string& bytes) {
    fs::path p(osPath(name));
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return *this;
}

GameFolder& GameFolder::folder(const std::string& name) {
    fs::create_directories(osPath(name));
    return *this;
}

bool GameFolder::exists(const std::string& name) const { return fs::exists(osPath(name)); }

std::string GameFolder::read(const std::string& name) const {
    std::ifstream in(osPath(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> GameFolder::outsideSnapshot() const {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(outside_)) {
        std::string p = e.path().string();
        // root_ without its trailing '/' prefixes the game folder and everything in it, so all of
        // those are skipped.
        if (p.rfind(root_.substr(0, root_.size() - 1), 0) == 0) continue;
        // Files carry their size and other entries a trailing '/', and sorting makes two snapshots
        // comparable whatever the iteration order.
        out.push_back(p + (e.is_regular_file() ? "=" + std::to_string(e.file_size()) : "/"));
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// Writes v little-endian into the four existing bytes starting at at.
void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Append32(std::string& s, uint32_t v) {
    s.append(4, '\0');
    Put32(s, s.size() - 4, v);
}

}  // namespace

// Layout: VOLF and VHDR with zero words; VNAM with chunk size S = 4 + L and name length L; the
// NUL-ended names; VDIR with n + 1 entries of 14 bytes; then each member as VBLK, a size word and
// its data. One member fmparam3.dat gives L = 13, S = 17 and a 28-byte directory.
std::string MakeArchive(const std::vector<Member>& members) {
    std::string names;
    std::vector<uint32_t> nameOffsets;
    for (const auto& m : members) {
        nameOffsets.push_back(static_cast<uint32_t>(names.size()));
        names += m.name;
        names += '\0';
    }
    std::string a = "VOLF";
    Append32(a, 0);
    a += "VHDR";
    Append32(a, 0);
    a += "VNAM";
    Append32(a, static_cast<uint32_t>(4 + names.size()));  // S: the length word and the block
    Append32(a, static_cast<uint32_t>(names.size()));      // L
    a += names;
    a += "VDIR";
    const size_t dirSize = (members.size() + 1) * 14;
    Append32(a, static_cast<uint32_t>(dirSize));
    const size_t dirAt = a.size();
    a.append(dirSize, '\0');
    // The entry after the last member ends the directory with name offset 0xFFFFFFFF.
    Put32(a, dirAt + members.size() * 14, 0xFFFFFFFFu);
    for (size_t i = 0; i < members.size(); ++i) {
        const size_t e = dirAt + i * 14;
        Put32(a, e, nameOffsets[i]);
        // The data offset points at the member's VBLK tag, appended next; the flag sits in the
        // entry's last byte.
        Put32(a, e + 4, static_cast<uint32_t>(a.size()));
        a[e + 13] = static_cast<char>(members[i].flag);
        a += "VBLK";
        // The high byte of a size word does not count; set it to show that.
        Append32(a, static_cast<uint32_t>(members[i].data.size()) | 0x5A000000u);
        a += members[i].data;
    }
    return a;
}

}  // namespace vk::test
