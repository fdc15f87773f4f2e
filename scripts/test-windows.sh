#!/usr/bin/env bash
# The Windows tests: cross-builds build-win/ (scripts/build-windows.sh, warnings as errors) and
# runs its CTest under Wine, in a Wine prefix of its own inside build-win/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/build-windows.sh -DVK_WERROR=ON
export WINEPREFIX="$root/build-win/wineprefix" WINEDEBUG=-all
# The first start makes the prefix (a minute or so); later runs reuse it. The Wine server of
# this prefix is ended again afterwards.
trap 'wineserver -k 2>/dev/null || true' EXIT
[[ -f "$WINEPREFIX/system.reg" ]] || wineboot -i >/dev/null 2>&1
ctest --test-dir build-win --output-on-failure -j"$(nproc)"
