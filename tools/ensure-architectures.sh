#!/usr/bin/env bash
# Adds the Debian architectures given as arguments (for multiarch packages
# such as libmpfr-dev:arm64 or wine32:i386) when dpkg does not know them yet,
# and refreshes the package lists once when any was added. Runs as root
# directly, through sudo otherwise.
set -euo pipefail

missing=()
for arch in "$@"; do
  [ "$arch" = "$(dpkg --print-architecture)" ] && continue
  dpkg --print-foreign-architectures | grep -qx "$arch" || missing+=("$arch")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "quadfill: the Debian architectures ${missing[*]} are missing and neither root nor sudo is available" >&2
  exit 1
fi
echo "quadfill: adding the Debian architectures ${missing[*]}" >&2
for arch in "${missing[@]}"; do "${as_root[@]}" dpkg --add-architecture "$arch"; done
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
