#!/usr/bin/env bash
# Cross-builds the Windows programs into build-win/ (build-win/bin/WDNplyr.exe), statically
# linked, with mingw-w64. Installs what is missing first. The tools that run during the build
# (the name encipherer) and the Linux peers of the Windows tests come from the native build in
# build/, whose tool targets are built here first. Extra arguments go to the cross configure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/setup.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# The host tools, from the native build tree (configured here when it is not yet).
[[ -f build/CMakeCache.txt ]] || cmake -S . -B build -G Ninja "${launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target vkencipher vksecsim vkmetastub

cmake -S . -B build-win -G Ninja "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DVK_HOST_BIN_DIR="$root/build/bin" "$@" >/dev/null
cmake --build build-win -j"$(nproc)"
