#!/usr/bin/env bash
# Checks of the web version's zip built by tools/package web.
#   CheckWebPackage.sh build    SOURCE_DIR BUILD_DIR VERSION
#       builds it; the last line must be the zip's path
#   CheckWebPackage.sh same     SOURCE_DIR BUILD_DIR VERSION
#       built again elsewhere, it comes out byte for byte
#   CheckWebPackage.sh contents SOURCE_DIR BUILD_DIR VERSION UNPACKED
#       its files, the README's version, the licence of quadfill and of the
#       libraries linked into the module, with the versions this machine's
#       libraries have; unpacked into UNPACKED for the browser test
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quadfill-web-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM HUP

cmd=$1 source_dir=$2 build_dir=$3 version=$4
name=quadfill-$version-web
zip=$build_dir/$name.zip

case "$cmd" in
build)
  "$source_dir/tools/package" web --build-dir "$build_dir" | tee "$scratch/out"
  [ "$(tail -n 1 "$scratch/out")" = "$zip" ] || fail "the last line is not $zip"
  [ -f "$zip" ] || fail "no $zip"
  ;;

same)
  "$source_dir/tools/package" web --build-dir "$scratch/build" >"$scratch/out"
  cmp "$zip" "$scratch/build/$name.zip" || fail "$name.zip built again differs"
  echo "built again in another directory: the same bytes"
  ;;

contents)
  unpacked=$5
  listed=$(unzip -Z1 "$zip")
  [ "$listed" = "$(printf '%s\n' "$name/" "$name/LICENSE.txt" "$name/README.txt" \
    "$name/index.html" "$name/quadfill.js")" ] || fail "$zip holds: $listed"
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  unzip -q -d "$unpacked" "$zip"
  folder=$unpacked/$name
  head -n 1 "$folder/README.txt" | grep -qx "quadfill $version for the web" ||
    fail "README.txt does not begin with the version"
  grep -q "<title>Form1</title>" "$folder/index.html" || fail "index.html is not titled Form1"
  licence=$folder/LICENSE.txt
  head -n 1 "$licence" | grep -qx "Copyright (C) 2026 quadfill maintainers" ||
    fail "LICENSE.txt does not begin with quadfill's copyright"
  grep -q "^Permission is hereby granted, free of charge" "$licence" ||
    fail "LICENSE.txt lacks the Expat licence"
  # The libraries' versions, as the installed packages of the same sources have them.
  upstream() { local v=${1#*:}; v=${v%-*}; echo "${v%%+*}"; }
  for pair in "GNU MP:libgmp10" "GNU MPFR:libmpfr6"; do
    library=${pair%%:*} package=${pair##*:}
    read -r source full < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$package")
    grep -qxF "  $library $(upstream "$full") (source package $source $full)" "$licence" ||
      fail "LICENSE.txt does not name $library $(upstream "$full") from $source $full"
  done
  for heading in "GNU LESSER GENERAL PUBLIC LICENSE" "GNU GENERAL PUBLIC LICENSE"; do
    grep -q "^ *$heading\$" "$licence" || fail "LICENSE.txt lacks the text of the $heading"
  done
  echo "the zip holds the page, its README and the licences"
  ;;

*)
  fail "unknown check $cmd"
  ;;
esac
