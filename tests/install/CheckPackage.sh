#!/usr/bin/env bash
# Checks of the Debian package built by tools/package.
#   CheckPackage.sh build      SOURCE_DIR DEB           builds it; DEB must be the path printed last
#   CheckPackage.sh same       SOURCE_DIR DEB           built again elsewhere, DEB comes out byte for byte
#   CheckPackage.sh filesystem SOURCE_DIR DEB           the same, built on a filesystem of another type
#                                                       (tmpfs, or another where DEB is on one)
#   CheckPackage.sh contents   DEB VERSION              file list, control fields, the packaged program
#   CheckPackage.sh validators DEB                      lintian, desktop-file-validate, appstreamcli, man
#   CheckPackage.sh unpacked   DEB E2E_TEST FILTER      the unpacked program started through its menu entry
#   CheckPackage.sh dpkg       DEB VERSION              installed and removed again (root only)
# Exit code 77 means skipped.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A scratch directory, removed however the script ends.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quadfill-package.XXXXXX")
cleanup_steps=("rm -rf '$scratch'")
cleanup() {
  local i
  for ((i = ${#cleanup_steps[@]} - 1; i >= 0; i--)); do eval "${cleanup_steps[i]}" || true; done
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

unpack() {
  mkdir -p "$scratch/root"
  dpkg-deb -x "$1" "$scratch/root"
}

# The paths a package holds, one per line: /usr/bin/quadfill...; directories
# end in a slash.
package_paths() {
  dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|' | grep -vx '/' | sort
}

# Runs a command with nothing of a display in its environment; prints its
# exit code and leaves its stdout and stderr in the scratch directory.
run_without_display() {
  local rc=0
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$@" \
    >"$scratch/stdout" 2>"$scratch/stderr" || rc=$?
  echo "$rc"
}

cmd=$1
shift
case "$cmd" in
build)
  source_dir=$1 deb=$2
  build_dir=$(dirname "$deb")
  "$source_dir/tools/package" --build-dir "$build_dir" | tee "$scratch/out"
  [ "$(tail -n 1 "$scratch/out")" = "$deb" ] || fail "tools/package's last line is not $deb"
  [ -f "$deb" ] || fail "no $deb"
  ;;

same)
  source_dir=$1 deb=$2
  "$source_dir/tools/package" --build-dir "$scratch/build" | tee "$scratch/out"
  again=$(tail -n 1 "$scratch/out")
  [ "$(basename "$again")" = "$(basename "$deb")" ] || fail "built again: $again"
  cmp "$deb" "$again" || fail "the package built again differs from $deb"
  echo "built again in another directory: the same bytes"
  ;;

filesystem)
  source_dir=$1 deb=$2
  here=$(stat -f -c %T "$(dirname "$deb")")
  # A directory with room for a build, on a filesystem whose type is not
  # DEB's: /dev/shm or a tmpfs mounted for the test (root only) where DEB is
  # not on a tmpfs, else a temporary directory that is not on one.
  other=""
  room() { [ -d "$1" ] && [ -w "$1" ] && [ "$(df -Pk "$1" | awk 'NR == 2 {print $4}')" -gt 1048576 ]; }
  if [ "$here" != tmpfs ]; then
    if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && room /dev/shm; then
      other=$(mktemp -d /dev/shm/quadfill-package.XXXXXX)
      cleanup_steps+=("rm -rf '$other'")
    elif [ "$(id -u)" = 0 ] && mkdir "$scratch/tmpfs" &&
      mount -t tmpfs -o size=2g,mode=0700 quadfill-package "$scratch/tmpfs" 2>/dev/null; then
      cleanup_steps+=("umount '$scratch/tmpfs'")
      other=$scratch/tmpfs
    fi
  else
    for dir in /var/tmp "$HOME"; do
      if [ "$(stat -f -c %T "$dir" 2>/dev/null)" != tmpfs ] && room "$dir"; then
        other=$(mktemp -d "$dir/quadfill-package.XXXXXX")
        cleanup_steps+=("rm -rf '$other'")
        break
      fi
    done
  fi
  if [ -z "$other" ]; then
    echo "skipped: no directory with room on a filesystem of another type than $here"
    exit 77
  fi
  there=$(stat -f -c %T "$other")
  "$source_dir/tools/package" --build-dir "$other/build" | tee "$scratch/out"
  again=$(tail -n 1 "$scratch/out")
  [ "$(basename "$again")" = "$(basename "$deb")" ] || fail "built again: $again"
  if ! cmp "$deb" "$again"; then
    diff <(dpkg-deb -f "$deb") <(dpkg-deb -f "$again") || true
    fail "the package built on $there differs from the one built on $here"
  fi
  echo "built on $here and on $there: the same bytes (Installed-Size: $(dpkg-deb -f "$deb" Installed-Size))"
  ;;

contents)
  deb=$1 version=$2
  arch=$(dpkg --print-architecture)
  [ "$(basename "$deb")" = "quadfill_${version}_${arch}.deb" ] || fail "file name $(basename "$deb")"

  expected=(/usr/bin/quadfill
    /usr/share/applications/quadfill.desktop
    /usr/share/icons/hicolor/scalable/apps/quadfill.svg
    /usr/share/metainfo/org.example.quadfill.metainfo.xml
    /usr/share/man/man1/quadfill.1.gz
    /usr/share/doc/quadfill/copyright
    /usr/share/doc/quadfill/changelog.gz)
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/quadfill.png")
  done
  printf '%s\n' "${expected[@]}" | sort >"$scratch/expected"
  package_paths "$deb" | grep -v '/$' >"$scratch/files" || true
  diff -u "$scratch/expected" "$scratch/files" || fail "the package's files differ from the list above"

  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = quadfill ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
  [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
  depends=$(field Depends)
  echo "Depends: $depends"
  for dep in 'libqt6widgets6 (>= ' 'libqt6gui6 (>= ' 'libqt6core6 (>= ' 'libc6 (>= ' qt6-qpa-plugins; do
    [[ ", $depends," == *", $dep"* ]] || fail "Depends does not name $dep"
  done
  [ "$(field Recommends)" = qt6-wayland ] || fail "Recommends: $(field Recommends)"

  unpack "$deb"
  # Installed-Size as dpkg-gencontrol counts the unpacked files, which is
  # what their sizes alone give, on any filesystem.
  mkdir -p "$scratch/source/debian"
  printf 'Source: quadfill\nMaintainer: %s\n\nPackage: quadfill\nArchitecture: any\nDescription: %s\n %s\n' \
    "$(field Maintainer)" quadfill quadfill >"$scratch/source/debian/control"
  printf 'quadfill (%s) unstable; urgency=medium\n\n  * Packaged.\n\n -- %s  %s\n' \
    "$version" "$(field Maintainer)" "$(date -R -d @0)" >"$scratch/source/debian/changelog"
  counted=$(cd "$scratch/source" && dpkg-gencontrol -O -P"$scratch/root" -f"$scratch/files" |
    sed -n 's/^Installed-Size: //p')
  [ -n "$counted" ] || fail "dpkg-gencontrol gave no Installed-Size"
  [ "$(field Installed-Size)" = "$counted" ] ||
    fail "Installed-Size: $(field Installed-Size), while the files take $counted KiB as dpkg counts them"
  echo "Installed-Size: $counted, as dpkg-gencontrol counts the files"
  bin="$scratch/root/usr/bin/quadfill"
  [ -x "$bin" ] || fail "the packaged program is not executable"
  for size in 16 22 24 32 48 64 128 256; do
    png="$scratch/root/usr/share/icons/hicolor/${size}x${size}/apps/quadfill.png"
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
  done

  rc=$(run_without_display "$bin" --version)
  [ "$rc" = 0 ] || fail "--version exits with $rc"
  [ "$(cat "$scratch/stdout")" = "quadfill $version" ] || fail "--version prints '$(cat "$scratch/stdout")'"
  [ ! -s "$scratch/stderr" ] || fail "--version writes to stderr: $(cat "$scratch/stderr")"

  rc=$(run_without_display "$bin" --help)
  [ "$rc" = 0 ] || fail "--help exits with $rc"
  head -n 1 "$scratch/stdout" | grep -q '^Usage: quadfill ' || fail "--help: $(head -n 1 "$scratch/stdout")"
  for word in --version -platform -display -qwindowgeometry -style QT_QPA_PLATFORM WAYLAND_DISPLAY; do
    grep -q -e "$word" "$scratch/stdout" || fail "--help does not mention $word"
  done

  # Without a display the program would stop at the window system with exit
  # code 1; 2 and the message show that it refused the option before that.
  rc=$(run_without_display "$bin" --no-such-option)
  [ "$rc" = 2 ] || fail "an unknown option exits with $rc: $(cat "$scratch/stderr")"
  [ "$(wc -l <"$scratch/stderr")" = 1 ] || fail "an unknown option prints: $(cat "$scratch/stderr")"
  grep -q -e "'--no-such-option'" "$scratch/stderr" || fail "the message does not name the option"
  [ ! -s "$scratch/stdout" ] || fail "an unknown option writes to stdout"

  # Without the options, the same program stops there, with exit code 1.
  rc=$(run_without_display "$bin")
  [ "$rc" = 1 ] || fail "without a display the program exits with $rc: $(cat "$scratch/stderr")"
  echo "--version, --help, an unknown option and a missing display answered as they should"
  ;;

validators)
  # Every checker runs, and every complaint is reported, before the test fails.
  deb=$1
  problems=0
  problem() {
    echo "FAIL: $*" >&2
    problems=$((problems + 1))
  }

  echo "== lintian"
  rc=0
  lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian" 2>&1 || rc=$?
  grep -v '^running with root privileges' "$scratch/lintian" || true
  [ "$rc" = 0 ] || problem "lintian exits with $rc"
  ! grep -q '^[EW]: ' "$scratch/lintian" || problem "lintian reports errors or warnings"

  unpack "$deb"
  echo "== desktop-file-validate"
  rc=0
  desktop-file-validate "$scratch/root/usr/share/applications/quadfill.desktop" >"$scratch/dfv" 2>&1 || rc=$?
  cat "$scratch/dfv"
  [ "$rc" = 0 ] || problem "desktop-file-validate exits with $rc"
  [ ! -s "$scratch/dfv" ] || problem "desktop-file-validate is not silent"

  echo "== appstreamcli validate"
  metainfo=("$scratch"/root/usr/share/metainfo/*.metainfo.xml)
  rc=0
  appstreamcli validate --no-net --pedantic "${metainfo[@]}" >"$scratch/as" 2>&1 || rc=$?
  cat "$scratch/as"
  [ "$rc" = 0 ] || problem "appstreamcli validate exits with $rc"
  ! grep -q '^[EWIP]: ' "$scratch/as" || problem "appstreamcli validate reports something"
  grep -q "<launchable type=\"desktop-id\">quadfill.desktop</launchable>" "${metainfo[@]}" ||
    problem "the metadata does not launch quadfill.desktop"
  [ "$(grep -c '<image>' "${metainfo[@]}")" = 3 ] || problem "the metadata has not three screenshots"

  echo "== man --warnings, lexgrog"
  page="$scratch/root/usr/share/man/man1/quadfill.1.gz"
  rc=0
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/man" 2>"$scratch/manwarn" || rc=$?
  cat "$scratch/manwarn"
  [ "$rc" = 0 ] || problem "man exits with $rc"
  [ ! -s "$scratch/manwarn" ] || problem "man warns about the manual page"
  for word in QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY -platform "EXIT STATUS"; do
    grep -q -e "$word" "$scratch/man" || problem "the manual page does not mention $word"
  done
  lexgrog "$page" || problem "lexgrog cannot read the manual page's NAME section"
  [ "$problems" = 0 ] || fail "$problems problems"
  ;;

unpacked)
  deb=$1 e2e=$2 filter=$3
  unpack "$deb"
  root="$scratch/root"
  entry="$root/usr/share/applications/quadfill.desktop"
  # The Exec key of the [Desktop Entry] group, without the field codes a
  # launcher would expand (quadfill's takes no files or URLs).
  exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[/{s/^Exec=//p}' "$entry" | head -n 1)
  [ -n "$exec_line" ] || fail "the desktop entry has no Exec key"
  launch=$(sed -E 's/(^| )%[fFuUick]( |$)/ /g; s/ +/ /g; s/^ //; s/ $//' <<<"$exec_line")
  case "$launch" in *[\"\'\\\$\`]*) fail "Exec=$exec_line needs quoting rules this test lacks" ;; esac
  # As a launcher does, the program is looked up in PATH, where the unpacked
  # root's bin directory comes first.
  export PATH="$root/usr/bin:$PATH"
  found=$(command -v "${launch%% *}") || fail "Exec=$exec_line: not found in PATH"
  [ "$found" = "$root/usr/bin/quadfill" ] || fail "Exec=$exec_line finds $found, not the unpacked program"
  echo "Exec=$exec_line starts $found"
  # Every test the filter names must run and pass: a name that matches
  # nothing would otherwise pass with nothing checked.
  wanted=$(tr ':' '\n' <<<"$filter" | grep -c .)
  if ! QUADFILL_E2E_COMMAND="$launch" "$e2e" --gtest_filter="$filter" | tee "$scratch/e2e.log"; then
    fail "the end-to-end tests failed on the unpacked program"
  fi
  ran=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' "$scratch/e2e.log")
  [ "${ran:-0}" -eq "$wanted" ] || fail "$wanted end-to-end tests named, ${ran:-0} passed"
  ;;

dpkg)
  deb=$1 version=$2
  [ "$(id -u)" = 0 ] || { echo "skipped: dpkg -i needs root"; exit 77; }
  status=$(dpkg-query -W -f='${db:Status-Status}' quadfill 2>/dev/null || true)
  if [ -n "$status" ] && [ "$status" != not-installed ]; then
    echo "skipped: a quadfill package is already on this machine ($status); it is left alone"
    exit 77
  fi

  # dpkg, retried while another package manager holds its lock.
  run_dpkg() {
    local i
    for i in $(seq 1 90); do
      if dpkg "$@" >"$scratch/dpkg" 2>&1; then cat "$scratch/dpkg"; return 0; fi
      grep -q 'lock' "$scratch/dpkg" || { cat "$scratch/dpkg"; return 1; }
      sleep 2
    done
    cat "$scratch/dpkg"
    return 1
  }
  installed() {
    local s
    s=$(dpkg-query -W -f='${db:Status-Status}' quadfill 2>/dev/null || true)
    [ -n "$s" ] && [ "$s" != not-installed ]
  }

  package_paths "$deb" | sed 's|/$||' >"$scratch/paths"
  existing() {
    local p
    while read -r p; do
      if [ -e "$p" ] || [ -L "$p" ]; then echo "$p"; fi
    done <"$scratch/paths"
  }
  existing >"$scratch/before"
  files=$(grep -vxF -f "$scratch/before" "$scratch/paths" | wc -l)

  # From here on, whatever happens, a quadfill package that this test put on
  # the machine is purged again.
  cleanup_steps+=("installed && { echo 'purging the half-done installation'; run_dpkg --purge quadfill; }")
  echo "== dpkg -i $(basename "$deb")"
  run_dpkg -i "$deb" || fail "dpkg -i failed"
  installed || fail "quadfill is not installed after dpkg -i"
  dpkg -L quadfill | grep -vx '/\.' | sort >"$scratch/listed"
  sort "$scratch/paths" >"$scratch/paths.sorted"
  diff -u "$scratch/paths.sorted" "$scratch/listed" || fail "dpkg -L differs from the package's contents"
  while read -r p; do [ -e "$p" ] || fail "$p is not on the machine"; done <"$scratch/paths"
  [ "$(/usr/bin/quadfill --version)" = "quadfill $version" ] || fail "the installed program's version"

  echo "== dpkg -r quadfill"
  run_dpkg -r quadfill || fail "dpkg -r failed"
  ! installed || fail "quadfill is still installed after dpkg -r"
  existing >"$scratch/after"
  diff -u "$scratch/before" "$scratch/after" || fail "dpkg -r left these behind"
  leftovers=$(ls /var/lib/dpkg/info/quadfill.* 2>/dev/null || true)
  [ -z "$leftovers" ] || fail "dpkg keeps records of quadfill: $leftovers"
  echo "installed $files new paths, and removed them all again"
  ;;

*)
  fail "unknown check $cmd"
  ;;
esac
