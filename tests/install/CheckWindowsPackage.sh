#!/usr/bin/env bash
# Checks of the Windows packages built by tools/package windows.
#   CheckWindowsPackage.sh build    SOURCE_DIR BUILD_DIR VERSION
#       builds them; the last three lines must be the x86 zip, the x64 zip
#       and the installer, in that order
#   CheckWindowsPackage.sh same     SOURCE_DIR BUILD_DIR VERSION
#       built again elsewhere, all three come out byte for byte
#   CheckWindowsPackage.sh contents SOURCE_DIR BUILD_DIR VERSION
#       the zips' files, each program's CPU, icon, version and manifest
#   CheckWindowsPackage.sh install  SOURCE_DIR BUILD_DIR VERSION PREFIX ARCH E2E_TEST
#       in the wine prefix PREFIX (ARCH win32 or win64): an older version
#       installed silently, then this one over it, once among the installed
#       programs, the right program in Program Files, started (the end-to-end
#       cases of E2E_TEST on the installed program), then uninstalled silently
#       with nothing left
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quadfill-windows-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM HUP

cmd=$1 source_dir=$2 build_dir=$3 version=$4
shift 4
x86_zip=$build_dir/quadfill-$version-windows-x86.zip
x64_zip=$build_dir/quadfill-$version-windows-x64.zip
setup=$build_dir/quadfill-$version-setup.exe

case "$cmd" in
build)
  "$source_dir/tools/package" windows --build-dir "$build_dir" | tee "$scratch/out"
  [ "$(tail -n 3 "$scratch/out")" = "$(printf '%s\n' "$x86_zip" "$x64_zip" "$setup")" ] ||
    fail "the last three lines are not the x86 zip, the x64 zip and the installer"
  for f in "$x86_zip" "$x64_zip" "$setup"; do [ -f "$f" ] || fail "no $f"; done
  ;;

same)
  "$source_dir/tools/package" windows --build-dir "$scratch/build" >"$scratch/out"
  for f in "$x86_zip" "$x64_zip" "$setup"; do
    cmp "$f" "$scratch/build/$(basename "$f")" || fail "$(basename "$f") built again differs"
  done
  echo "built again in another directory: the same bytes, all three"
  ;;

contents)
  for pair in x86:i686:pei-i386:x86 x64:x86_64:pei-x86-64:amd64; do
    IFS=: read -r name cpu format manifest_arch <<<"$pair"
    zip=$build_dir/quadfill-$version-windows-$name.zip
    folder=quadfill-$version-windows-$name
    listed=$(unzip -Z1 "$zip" | sort)
    [ "$listed" = "$(printf '%s\n' "$folder/" "$folder/LICENSE.txt" "$folder/README.txt" \
      "$folder/quadfill.exe")" ] || fail "$zip holds: $listed"
    mkdir -p "$scratch/$name"
    unzip -q -d "$scratch/$name" "$zip"
    exe=$scratch/$name/$folder/quadfill.exe
    headers=$("$cpu-w64-mingw32-objdump" -f -p "$exe")
    grep -q "file format $format" <<<"$headers" || fail "$name: quadfill.exe is not $format"
    grep -q "Subsystem.*Windows GUI" <<<"$headers" || fail "$name: quadfill.exe is not a GUI program"
    grep -q "MajorSubsystemVersion.*6" <<<"$headers" ||
      fail "$name: quadfill.exe is not marked for Windows 6.1 and later"
    bash "$source_dir/tests/win32/CheckImports.sh" "$cpu-w64-mingw32-objdump" "$exe" >/dev/null ||
      fail "$name: the imports check failed"
    # The icon at six sizes, the version and the manifest.
    wrestool -x -t 14 -o "$scratch/$name/icon.ico" "$exe"
    sizes=$(icotool -l "$scratch/$name/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | xargs)
    [ "$sizes" = "16 24 32 48 64 256" ] || fail "$name: icon sizes $sizes"
    strings -el <(wrestool -x --raw -t 16 "$exe") >"$scratch/$name/version.txt"
    for field in "ProductVersion" "$version" "quadfill.exe" "Copyright (C) 2026 quadfill maintainers"; do
      grep -qx -- "$field" "$scratch/$name/version.txt" || fail "$name: the version resource lacks $field"
    done
    wrestool -x --raw -t 24 "$exe" >"$scratch/$name/manifest.xml"
    for needle in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
      '>PerMonitorV2, PerMonitor</dpiAwareness>' '>true/pm</dpiAware>' \
      "processorArchitecture=\"$manifest_arch\"" '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' \
      '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
      tr -s ' \n' ' ' <"$scratch/$name/manifest.xml" | grep -qF -- "$needle" ||
        fail "$name: the manifest lacks $needle"
    done
    # The texts as Windows' editors show them.
    for text in README.txt LICENSE.txt; do
      head -c 3 "$scratch/$name/$folder/$text" | cmp -s - <(printf '\xef\xbb\xbf') ||
        fail "$name: $text has no byte-order mark"
      ! grep -q $'[^\r]$' <(tail -c +4 "$scratch/$name/$folder/$text") ||
        fail "$name: $text has a line not ending in CR LF"
    done
    grep -q "^quadfill $version for Windows" <(tail -c +4 "$scratch/$name/$folder/README.txt") ||
      fail "$name: README.txt does not name the version"
    grep -q "Permission is hereby granted" "$scratch/$name/$folder/LICENSE.txt" ||
      fail "$name: LICENSE.txt lacks the licence"
    echo "$name: $folder with the $format program, its icon, version and manifest"
  done
  grep -q "file format pei-i386" <<<"$(x86_64-w64-mingw32-objdump -f "$setup")" ||
    fail "the installer is not a 32-bit Windows program"
  ;;

install)
  prefix=$1 arch=$2 e2e=$3
  [ -f "$prefix/quadfill-prefix-ready" ] || fail "$prefix is not a prepared wine prefix"
  export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export XDG_DATA_HOME="$prefix/xdg-data" XDG_CONFIG_HOME="$prefix/xdg-config"
  unset DISPLAY WAYLAND_DISPLAY
  view=()
  [ "$arch" = win64 ] && view=(/reg:64)
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
  drive="$prefix/drive_c"
  folder="$drive/Program Files/quadfill"
  shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/quadfill.lnk"
  wineserver -k 2>/dev/null || true
  wineserver -w
  # How many entries among the installed programs are quadfill's, and the
  # version one shows.
  entries() {
    { wine reg query "$key" /s "${view[@]}" 2>/dev/null || true; } | tr -d '\r' |
      grep -c 'DisplayName    REG_SZ    quadfill$' || true
  }
  shown_version() {
    wine reg query "$key\\quadfill" /v DisplayVersion "${view[@]}" 2>/dev/null | tr -d '\r' |
      sed -n 's/.*DisplayVersion    REG_SZ    //p'
  }
  [ "$(entries)" = 0 ] || fail "quadfill is installed in $prefix already"

  # An older version of the same installer first.
  makensis -V1 -INPUTCHARSET UTF8 -DVERSION=0.0.1 \
    "-DX86EXE=$build_dir/i686/quadfill.exe" "-DX64EXE=$build_dir/x86_64/quadfill.exe" \
    "-DREADME=$build_dir/text/README.txt" "-DLICENSE=$build_dir/text/LICENSE.txt" \
    "-DOUTFILE=$scratch/older-setup.exe" "$source_dir/data/windows/installer.nsi" >/dev/null
  wine "$scratch/older-setup.exe" /S || fail "the older installer failed"
  wineserver -w
  [ "$(shown_version)" = 0.0.1 ] || fail "the older version is not listed"
  echo 'quadfill-was-here' >"$folder/README.txt"

  wine "$setup" /S || fail "the installer failed"
  wineserver -w
  [ "$(entries)" = 1 ] || fail "quadfill is listed $(entries) times among the installed programs"
  [ "$(shown_version)" = "$version" ] || fail "the listed version is $(shown_version)"
  for f in quadfill.exe README.txt LICENSE.txt uninstall.exe; do
    [ -f "$folder/$f" ] || fail "no $f in Program Files\\quadfill"
  done
  ! grep -q quadfill-was-here "$folder/README.txt" || fail "the older README.txt was kept"
  [ ! -e "$drive/Program Files (x86)/quadfill" ] || fail "installed in Program Files (x86) too"
  [ -f "$shortcut" ] || fail "no Start-menu entry"
  if [ "$arch" = win64 ]; then cpu=x86_64 zip=$x64_zip; else cpu=i686 zip=$x86_zip; fi
  cmp "$folder/quadfill.exe" <(unzip -p "$zip" "*/quadfill.exe") ||
    fail "the installed program is not the $cpu one"
  echo "installed over 0.0.1 in a $arch prefix: the $cpu program, listed once, with a Start-menu entry"

  wine 'C:\Program Files\quadfill\quadfill.exe' --version >"$scratch/version" ||
    fail "the installed program's --version failed"
  wineserver -w
  [ "$(cat "$scratch/version")" = "quadfill $version" ] || fail "--version: $(cat "$scratch/version")"
  filter='WineE2eTest.ClientAreaAtItsPlaceAndSamplesInTheirRegionsColours:WineE2eTest.ClosingTheWindowEndsTheProgramWithExitCodeZero'
  QUADFILL_WINE_PROGRAM='C:\Program Files\quadfill\quadfill.exe' "$e2e" --gtest_filter="$filter" |
    tee "$scratch/e2e.log" || fail "the installed program failed its end-to-end cases"
  grep -q '^\[  PASSED  \] 2 tests' "$scratch/e2e.log" || fail "not both end-to-end cases ran"

  wine 'C:\Program Files\quadfill\uninstall.exe' /S || fail "the uninstaller failed"
  wineserver -w
  [ ! -e "$folder" ] || fail "Program Files\\quadfill is still there: $(ls "$folder")"
  [ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
  [ "$(entries)" = 0 ] || fail "quadfill is still listed among the installed programs"
  ! grep -qi 'quadfill' "$prefix/system.reg" "$prefix/user.reg" ||
    fail "the registry still names quadfill: $(grep -i quadfill "$prefix/system.reg" "$prefix/user.reg")"
  echo "uninstalled silently: no file, shortcut or registry entry left"
  ;;

*)
  echo "usage: CheckWindowsPackage.sh build|same|contents|install SOURCE_DIR BUILD_DIR VERSION ..." >&2
  exit 2
  ;;
esac
