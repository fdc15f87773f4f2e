// vkholdfile FILE: opens the file as another program would (sharing reads and writes, not its
// deletion or renaming), says so with one byte on its standard output, and holds it until it
// is ended.
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const HANDLE h = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "h", 1, &n, nullptr);  // holding it now
    Sleep(INFINITE);
    return 0;
}
