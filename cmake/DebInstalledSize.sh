#!/usr/bin/env bash
# Sets the Installed-Size field of a Debian package that CPack made to what
# its files take, counted as dpkg-gencontrol counts them: each regular file's
# size rounded up to KiB, 1 KiB for each directory, symbolic link or other
# entry and for the package's root, a hard link's file once. CPack adds up
# the sizes that the build tree's filesystem gives its directories (4 KiB each
# on ext4, less on tmpfs), so the same files gave another field, and another
# package, on another filesystem.
#   DebInstalledSize.sh DEB    rewrites DEB in place; prints the size in KiB
# Only the control member changes: its files keep their order, modes and
# times, root owns them, and the other members keep their bytes.
set -euo pipefail

fail() {
  echo "DebInstalledSize.sh: $*" >&2
  exit 1
}

deb=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/quadfill-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The members of the ar archive, each with the header fields CPack gave it.
[ "$(head -c 8 "$deb")" = '!<arch>' ] || fail "$deb is not an ar archive"
names=() mtimes=() modes=()
offset=8
total=$(stat -c %s "$deb")
# The bytes of DEB from OFFSET, COUNT of them.
bytes() { dd if="$deb" iflag=skip_bytes,count_bytes skip="$1" count="$2" bs=65536 status=none; }
while [ "$offset" -lt "$total" ]; do
  header=$(bytes "$offset" 60)
  name=$(sed 's/ *$//; s|/$||' <<<"${header:0:16}")
  size=$((10#$(tr -d ' ' <<<"${header:48:10}")))
  names+=("$name")
  mtimes+=("$(tr -d ' ' <<<"${header:16:12}")")
  modes+=("$(tr -d ' ' <<<"${header:40:8}")")
  bytes $((offset + 60)) "$size" >"$work/$name"
  offset=$((offset + 60 + size + size % 2))
done
[ "${names[*]}" = "debian-binary control.tar.gz data.tar.gz" ] ||
  fail "$deb holds ${names[*]}, not debian-binary, control.tar.gz and data.tar.gz"

# The size: 1 for the root, then every entry of the data.
kib=$(tar -tvzf "$work/data.tar.gz" --numeric-owner | awk '
  BEGIN { kib = 1 }
  substr($1, 1, 1) == "-" { kib += int(($3 + 1023) / 1024); next }
  substr($1, 1, 1) == "h" { next }
  { kib += 1 }
  END { print kib }')

mkdir "$work/control"
order=$(tar -tzf "$work/control.tar.gz")
tar -xpzf "$work/control.tar.gz" -C "$work/control"
control="$work/control/control"
[ "$(grep -c '^Installed-Size: ' "$control")" = 1 ] || fail "the control file has not one Installed-Size"
time=$(stat -c %Y "$control")
sed -i "s/^Installed-Size: .*/Installed-Size: $kib/" "$control"
touch -d "@$time" "$control"
# shellcheck disable=SC2086 # the member names, one a line, have no spaces
tar -cf - -C "$work/control" --format=gnu --owner=root:0 --group=root:0 \
  --no-recursion $order | gzip -9n >"$work/control.tar.gz"

# The archive again, members in the same order, headers as they were.
{
  printf '!<arch>\n'
  for i in 0 1 2; do
    member="$work/${names[i]}"
    size=$(stat -c %s "$member")
    printf '%-16s%-12s%-6s%-6s%-8s%-10s`\n' "${names[i]}" "${mtimes[i]}" 0 0 "${modes[i]}" "$size"
    cat "$member"
    [ $((size % 2)) = 0 ] || printf '\n'
  done
} >"$work/new.deb"
mv "$work/new.deb" "$deb"
echo "$kib"
