#!/usr/bin/env bash
# Installs the Debian packages given as arguments when any of them is missing.
# Runs apt-get directly as root, through sudo otherwise.
set -euo pipefail

missing=()
for pkg in "$@"; do
  # Installed, or installed with trigger processing still to come (as while
  # another package is being installed).
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null |
    grep -Eq '^install ok (installed|triggers-pending|triggers-awaited)$'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "quadfill: these Debian packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi

echo "quadfill: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
