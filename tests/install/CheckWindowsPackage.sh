#!/usr/bin/env bash
# Checks of the Windows packages built by tools/package windows.
#   CheckWindowsPackage.sh build    SOURCE_DIR BUILD_DIR VERSION
#       builds them; the last three lines must be the x86 zip, the x64 zip
#       and the installer, in that order
#   CheckWindowsPackage.sh same     SOURCE_DIR BUILD_DIR VERSION
#       built again elsewhere, all three come out byte for byte
#   CheckWindowsPackage.sh contents SOURCE_DIR BUILD_DIR VERSION
#       the zips' files, each program's CPU, icon, version and manifest, the
#       licence text, the installer's icon
#   CheckWindowsPackage.sh install  SOURCE_DIR BUILD_DIR VERSION PREFIX ARCH E2E_TEST PROBE
#       in the wine prefix PREFIX (ARCH win32 or win64): an older version
#       installed silently and started, then this one over it, which closes
#       it; once among the installed programs, the right program in Program
#       Files, started (the end-to-end cases of E2E_TEST on the installed
#       program); a program that keeps its file makes the installer stop and
#       the uninstaller ask until it is gone; then the installer's pages in
#       one language and the uninstaller's in the other (PROBE reads and
#       presses them), the finish page starting the program, and a silent
#       uninstall with nothing left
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
    # The holder, a blank line, then the licence paragraphs and nothing else.
    tail -c +4 "$scratch/$name/$folder/LICENSE.txt" | tr -d '\r' >"$scratch/$name/licence"
    [ "$(sed -n 1p "$scratch/$name/licence")" = "Copyright (C) 2026 quadfill maintainers" ] ||
      fail "$name: LICENSE.txt begins with '$(sed -n 1p "$scratch/$name/licence")'"
    [ -z "$(sed -n 2p "$scratch/$name/licence")" ] || fail "$name: LICENSE.txt's second line is not blank"
    sed -n 3p "$scratch/$name/licence" | grep -q "^Permission is hereby granted, free of charge" ||
      fail "$name: LICENSE.txt's third line is not the licence's first"
    [ "$(tail -n 1 "$scratch/$name/licence")" = "SOFTWARE." ] || fail "$name: LICENSE.txt does not end with it"
    ! grep -q "^License:" "$scratch/$name/licence" || fail "$name: LICENSE.txt names the licence's field"
    [ "$(grep -c '^$' "$scratch/$name/licence")" = 3 ] ||
      fail "$name: LICENSE.txt has not three blank lines (after the holder, between the paragraphs)"
    echo "$name: $folder with the $format program, its icon, version and manifest"
  done
  grep -q "file format pei-i386" <<<"$(x86_64-w64-mingw32-objdump -f "$setup")" ||
    fail "the installer is not a 32-bit Windows program"
  # Its icon, every size of it, is the program's.
  wrestool -x -t 14 -o "$scratch/setup.ico" "$setup"
  cmp "$scratch/setup.ico" "$scratch/x64/icon.ico" || fail "the installer's icon is not the program's"
  echo "the installer: 32-bit, with the program's icon"
  ;;

install)
  prefix=$1 arch=$2 e2e=$3 probe=$4
  [ -f "$prefix/quadfill-prefix-ready" ] || fail "$prefix is not a prepared wine prefix"
  export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export XDG_DATA_HOME="$prefix/xdg-data" XDG_CONFIG_HOME="$prefix/xdg-config"
  unset DISPLAY WAYLAND_DISPLAY LC_ALL LC_MESSAGES LANGUAGE
  view=()
  [ "$arch" = win64 ] && view=(/reg:64)
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
  drive="$prefix/drive_c"
  folder="$drive/Program Files/quadfill"
  shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/quadfill.lnk"
  installed='C:\Program Files\quadfill\quadfill.exe'
  if [ "$arch" = win64 ]; then cpu=x86_64 zip=$x64_zip; else cpu=i686 zip=$x86_zip; fi
  wineserver -k 2>/dev/null || true
  wineserver -w
  # The windows the installer shows, and the program's, need a display: an
  # Xvfb of the test's own, ended with it.
  exec 3>"$scratch/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  trap 'kill "$xvfb" 2>/dev/null; wineserver -k 2>/dev/null; rm -rf "$scratch"' EXIT
  for _ in $(seq 1 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
  # Every wine program of the test on it: the first one to start a wine
  # session decides whether its windows can be shown.
  DISPLAY=:$(head -n 1 "$scratch/display")
  export DISPLAY
  # What the dialogs and the program's windows show now (installer_probe dump).
  dump() { wine "$probe" dump >"$scratch/dump" 2>/dev/null || true; }
  # Waits up to 30 s until a line of the dump holds TEXT.
  wait_for() {
    for _ in $(seq 1 100); do
      dump
      grep -qF -- "$1" "$scratch/dump" && return 0
      sleep 0.3
    done
    cat "$scratch/dump" >&2
    fail "after 30 s no window shows '$1'"
  }
  click() { wine "$probe" click "$1" || fail "cannot press button $1"; }
  # Waits up to 20 s for a process started here; its exit code in $exit_code.
  wait_for_exit() {
    for _ in $(seq 1 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$1" 2>/dev/null && fail "a program did not end"
    exit_code=0
    wait "$1" || exit_code=$?
  }
  # The icon wine gives the X window of the given caption, as numbers.
  icon_of() {
    local id
    id=$(xwininfo -root -tree | grep -F -- "\"$1\": (" | awk '{print $1}' | head -n 1)
    [ -n "$id" ] || fail "no X window captioned '$1'"
    xprop -id "$id" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= *//'
  }
  # How many entries among the installed programs are quadfill's, and the
  # version one shows.
  entries() {
    { wine reg query "$key" /s "${view[@]}" 2>/dev/null || true; } | tr -d '\r' |
      grep -c 'DisplayName    REG_SZ    quadfill$' || true
  }
  listed() {
    wine reg query "$key\\quadfill" /v "$1" "${view[@]}" 2>/dev/null | tr -d '\r' |
      sed -n "s/.*$1    REG_[A-Z_]*    //p"
  }
  [ "$(entries)" = 0 ] || fail "quadfill is installed in $prefix already"

  # An older version of the same installer first, and its program running.
  makensis -V1 -INPUTCHARSET UTF8 -DVERSION=0.0.1 \
    "-DX86EXE=$build_dir/i686/quadfill.exe" "-DX64EXE=$build_dir/x86_64/quadfill.exe" \
    "-DICON=$build_dir/i686/quadfill-resources/quadfill.ico" \
    "-DREADME=$build_dir/text/README.txt" "-DLICENSE=$build_dir/text/LICENSE.txt" \
    "-DOUTFILE=$scratch/older-setup.exe" "$source_dir/data/windows/installer.nsi" >/dev/null
  wine "$scratch/older-setup.exe" /S || fail "the older installer failed"
  wineserver -w
  [ "$(listed DisplayVersion)" = 0.0.1 ] || fail "the older version is not listed"
  echo 'quadfill-was-here' >"$folder/README.txt"
  # The same program from another folder is another copy, which the installer
  # leaves alone.
  mkdir -p "$drive/elsewhere"
  cp "$folder/quadfill.exe" "$drive/elsewhere/quadfill.exe"
  wine "$installed" >/dev/null 2>&1 &
  older=$!
  wine 'C:\elsewhere\quadfill.exe' >/dev/null 2>&1 &
  copy=$!
  wait_for "program Form1 $installed"
  wait_for 'program Form1 C:\elsewhere\quadfill.exe'

  wine "$setup" /S || fail "the installer failed"
  wait_for_exit "$older"
  [ "$exit_code" = 0 ] || fail "the older program did not end as its close box ends it"
  dump
  ! grep -qF "program Form1 $installed" "$scratch/dump" || fail "the older program still runs"
  grep -qF 'program Form1 C:\elsewhere\quadfill.exe' "$scratch/dump" || fail "the other copy was closed"
  wine "$probe" close-program
  wait_for_exit "$copy"
  [ "$exit_code" = 0 ] || fail "the other copy did not end"
  rm -r "$drive/elsewhere"
  wineserver -w
  [ "$(entries)" = 1 ] || fail "quadfill is listed $(entries) times among the installed programs"
  [ "$(listed DisplayVersion)" = "$version" ] || fail "the listed version is $(listed DisplayVersion)"
  for f in quadfill.exe README.txt LICENSE.txt uninstall.exe; do
    [ -f "$folder/$f" ] || fail "no $f in Program Files\\quadfill"
  done
  ! grep -q quadfill-was-here "$folder/README.txt" || fail "the older README.txt was kept"
  [ ! -e "$drive/Program Files (x86)/quadfill" ] || fail "installed in Program Files (x86) too"
  [ -f "$shortcut" ] || fail "no Start-menu entry"
  cmp "$folder/quadfill.exe" <(unzip -p "$zip" "*/quadfill.exe") ||
    fail "the installed program is not the $cpu one"
  # The size listed is that of the folder's files, in KiB.
  bytes=$(cat "$folder"/* | wc -c)
  [ "$(($(listed EstimatedSize)))" = $((bytes / 1024)) ] ||
    fail "the listed size is $(($(listed EstimatedSize))) KiB, the files' $((bytes / 1024)) KiB"
  wrestool -x -t 14 -o "$scratch/uninstall.ico" "$folder/uninstall.exe"
  wrestool -x -t 14 -o "$scratch/program.ico" "$folder/quadfill.exe"
  cmp "$scratch/uninstall.ico" "$scratch/program.ico" || fail "the uninstaller's icon is not the program's"
  echo "installed over 0.0.1 in a $arch prefix, closing its running program and no other copy:" \
    "the $cpu program, listed once with its size, with a Start-menu entry"

  wine "$installed" --version >"$scratch/version" || fail "the installed program's --version failed"
  wineserver -w
  [ "$(cat "$scratch/version")" = "quadfill $version" ] || fail "--version: $(cat "$scratch/version")"
  filter='WineE2eTest.ClientAreaAtItsPlaceAndSamplesInTheirRegionsColours:WineE2eTest.ClosingTheWindowEndsTheProgramWithExitCodeZero'
  QUADFILL_WINE_PROGRAM="$installed" "$e2e" --gtest_filter="$filter" |
    tee "$scratch/e2e.log" || fail "the installed program failed its end-to-end cases"
  grep -q '^\[  PASSED  \] 2 tests' "$scratch/e2e.log" || fail "not both end-to-end cases ran"

  # Each prefix tries both languages, the system's language choosing them:
  # one for the installer's pages, the other for the uninstaller's.
  # The locale, the uninstaller's caption, its button, its last page's title,
  # the installer's caption, the licence page's button, the space asked for,
  # its units, the finish page's box, and the box of a program still running.
  english=(C.UTF-8 "quadfill $version Uninstall " "&Uninstall" "Uninstallation Complete"
           "quadfill $version Setup " "I &Agree" "Space required: " "KB" "MB"
           "&Run quadfill $version" "quadfill is running. Close it and try again")
  russian=(ru_RU.UTF-8 "Удаление quadfill $version " "Уд&алить" "Удаление завершено"
           "Установка quadfill $version " "Принима&ю" "Требуется на диске: " "Кбайт" "Мбайт"
           "&Запустить quadfill $version" "Программа quadfill запущена. Закройте её и повторите попытку")
  if [ "$arch" = win64 ]; then
    setup_words=("${russian[@]}") remove_words=("${english[@]}")
  else
    setup_words=("${english[@]}") remove_words=("${russian[@]}")
  fi

  # A program that keeps the installed file, as a program that does not
  # close keeps it: the silent installer stops after a while (exit code 2,
  # aborted) with the files as they were, and the uninstaller asks to close
  # it, and goes on once it has ended and the user tries again.
  echo 'quadfill-was-here' >"$folder/README.txt"
  wine "$probe" hold "$installed" 'C:\stop-holding' >"$scratch/hold" 2>&1 &
  holder=$!
  for _ in $(seq 1 100); do grep -q holding "$scratch/hold" && break; sleep 0.1; done
  grep -q holding "$scratch/hold" || fail "the file could not be held: $(cat "$scratch/hold")"
  rc=0
  wine "$setup" /S || rc=$?
  [ "$rc" = 2 ] || fail "the installer ends with $rc while the program's file is held"
  grep -q quadfill-was-here "$folder/README.txt" || fail "the installer replaced files all the same"
  env LC_ALL="${remove_words[0]}" wine 'C:\Program Files\quadfill\uninstall.exe' &
  wait_for "window enabled=1 ${remove_words[1]}"
  grep -qF -- "control 1 Button checked=- ${remove_words[2]}" "$scratch/dump" ||
    fail "the uninstaller's button is not '${remove_words[2]}'"
  uninstaller_icon=$(icon_of "${remove_words[1]}")
  click 1
  wait_for "${remove_words[10]}"
  [ -f "$folder/quadfill.exe" ] || fail "the uninstaller removed the program's file while it was held"
  touch "$drive/stop-holding"
  wait_for_exit "$holder"
  [ "$exit_code" = 0 ] || fail "the holder failed"
  rm "$drive/stop-holding"
  click 4
  wait_for "${remove_words[3]}"
  click 1
  wineserver -w
  [ ! -e "$folder" ] || fail "Program Files\\quadfill is still there: $(ls "$folder")"
  [ "$(entries)" = 0 ] || fail "quadfill is still listed among the installed programs"
  echo "a held program file: the installer stopped with nothing changed; the uninstaller" \
    "asked in ${remove_words[0]} and went on once it was free"

  # The installer's pages, as a user goes through them.
  env LC_ALL="${setup_words[0]}" wine "$setup" &
  setup_process=$!
  wait_for "control 1 Button checked=- ${setup_words[5]}"
  caption=$(sed -n 's/^window enabled=1 //p' "$scratch/dump" | head -n 1)
  [ "$caption" = "${setup_words[4]}" ] || fail "the installer is captioned '$caption'"
  setup_icon=$(icon_of "$caption")
  # The licence page shows LICENSE.txt as it stands.
  licence=$(tail -c +4 "$build_dir/text/LICENSE.txt" | tr -d '\r' | sed ':a;N;$!ba;s/\n/\\n/g')
  grep -qxF -- "  control 1000 RichEdit20W checked=- $licence\\n" "$scratch/dump" ||
    fail "the licence page does not show LICENSE.txt: $(grep RichEdit "$scratch/dump")"
  click 1
  # The space asked for is that of the files installed, rounded up to KiB
  # each, as the installer counts them, in its units.
  wait_for "${setup_words[6]}"
  kib=0
  for f in "$build_dir/$cpu/quadfill.exe" "$build_dir/text/README.txt" "$build_dir/text/LICENSE.txt"; do
    kib=$((kib + ($(wc -c <"$f") + 1023) / 1024))
  done
  if [ "$kib" -lt 1024 ]; then
    space="$kib.0 ${setup_words[7]}"
  else
    space="$((kib >> 10)).$(((kib * 10 >> 10) % 10)) ${setup_words[8]}"
  fi
  grep -qxF -- "  control 1023 Static checked=- ${setup_words[6]}$space" "$scratch/dump" ||
    fail "the directory page asks for $(grep 'control 1023' "$scratch/dump"), not $space"
  click 1
  wait_for "checked=1 ${setup_words[9]}"
  click 1
  wait_for_exit "$setup_process"
  [ "$exit_code" = 0 ] || fail "the installer did not end with exit code 0"
  wait_for "program Form1 $installed"
  program_icon=$(icon_of Form1)
  [ -n "$program_icon" ] || fail "the program's window has no icon"
  [ "$setup_icon" = "$program_icon" ] || fail "the installer's window has not the program's icon"
  [ "$uninstaller_icon" = "$program_icon" ] || fail "the uninstaller's window has not the program's icon"
  wine "$probe" close-program
  wineserver -w
  echo "the installer's pages in ${setup_words[0]}: the licence, $space asked for, the program" \
    "started from the finish page; installer, uninstaller and program show the same icon"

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
