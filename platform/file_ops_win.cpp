#include "platform/file_ops.h"

#include <windows.h>

#include <string>

namespace vk {

namespace {
std::string LastErrorText() {
    const DWORD code = GetLastError();
    char buf[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                                   sizeof buf, nullptr);
    std::string text(buf, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}
}  // namespace

bool HardLinkFile(const std::string& existing, const std::string& newPath, std::string& error) {
    if (CreateHardLinkA(newPath.c_str(), existing.c_str(), nullptr)) return true;
    error = LastErrorText();
    return false;
}

MoveResult MoveFileReplacing(const std::string& from, const std::string& to, std::string& error) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails with ERROR_NOT_SAME_DEVICE.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return MoveResult::Ok;
    const DWORD code = GetLastError();
    error = LastErrorText();
    return code == ERROR_NOT_SAME_DEVICE ? MoveResult::CrossDevice : MoveResult::Failed;
}

bool FreeSpace(const std::string& path, uint64_t& bytes, std::string& error) {
    ULARGE_INTEGER avail{};
    if (!GetDiskFreeSpaceExA(path.c_str(), &avail, nullptr, nullptr)) {
        error = LastErrorText();
        return false;
    }
    bytes = avail.QuadPart;
    return true;
}

bool GetFileMode(const std::string& path, uint32_t& mode) {
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    mode = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return true;
}

bool SetFileMode(const std::string& path, uint32_t mode) {
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD want = (mode & 0222) ? (a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) : (a | FILE_ATTRIBUTE_READONLY);
    return SetFileAttributesA(path.c_str(), want == 0 ? FILE_ATTRIBUTE_NORMAL : want) != 0;
}

bool CopyFileContents(const std::string& src, const std::string& dst, bool sync,
                      const std::function<bool(uint64_t done)>& onChunk, std::string& error) {
    HANDLE in = CreateFileA(src.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        error = LastErrorText();
        return false;
    }
    HANDLE out = CreateFileA(dst.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        error = LastErrorText();
        CloseHandle(in);
        return false;
    }
    bool ok = true;
    std::string buf(1 << 20, '\0');
    uint64_t done = 0;
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
            error = LastErrorText();
            ok = false;
            break;
        }
        if (got == 0) break;
        DWORD put = 0;
        if (!WriteFile(out, buf.data(), got, &put, nullptr) || put != got) {
            error = LastErrorText();
            ok = false;
            break;
        }
        done += got;
        if (onChunk && !onChunk(done)) {
            error = "Input/output error";
            ok = false;
        }
    }
    if (ok && sync && !FlushFileBuffers(out)) {
        error = LastErrorText();
        ok = false;
    }
    CloseHandle(in);
    CloseHandle(out);
    if (ok) {
        // A read-only source gives a read-only copy, as the permission bits do elsewhere.
        uint32_t mode = 0;
        if (GetFileMode(src, mode)) SetFileMode(dst, mode);
    }
    return ok;
}

}  // namespace vk
