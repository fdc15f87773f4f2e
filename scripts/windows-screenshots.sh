#!/usr/bin/env bash
# Remakes the README's pictures of the Windows build, docs/windows-main.png and
# docs/windows-patch-switcher.png: the windows test that draws them runs under Wine on a
# virtual X server, and ImageMagick turns its BMP files into PNG. Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VK_WIN_BUILD:-$root/build-win}
tests=$build/tests/win32_client_tests.exe
[[ -f "$tests" ]] || "$root/scripts/build-windows.sh"
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
# The folder as the Windows program names it (Wine's Z: drive is /). Not through winepath: a
# Wine started here without the display would hold the prefix's desktop without one. (Wine 8.0
# hands no variable named VK_... to a Windows program, hence the name.)
WDNPLYR_SCREENSHOTS="Z:${shots//\//\\}" \
  xvfb-run -a -s "-screen 0 1024x768x24" wine "$tests" --gtest_filter='*Screenshots'
for name in windows-main windows-patch-switcher; do
  convert "$shots/$name.bmp" "$root/docs/$name.png"
  echo "docs/$name.png"
done
