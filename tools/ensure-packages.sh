#!/usr/bin/env bash
# Installs the Debian packages given as arguments when any of them is missing.
# Runs apt-get directly as root, through sudo otherwise.
set -euo pipefail

native=$(dpkg --print-architecture)
# Whether a package is installed, or installed with trigger processing still
# to come (as while another package is being installed). A name without an
# architecture means the machine's own one (or "all"); with other
# architectures added, dpkg lists one line for each installed instance.
installed() {
  local arch_wanted="" status arch
  case "$1" in *:*) arch_wanted="${1##*:}" ;; esac
  while IFS='|' read -r status arch; do
    case "$status" in
      "install ok installed" | "install ok triggers-pending" | "install ok triggers-awaited") ;;
      *) continue ;;
    esac
    if [ -n "$arch_wanted" ] || [ "$arch" = "$native" ] || [ "$arch" = all ]; then return 0; fi
  done < <(dpkg-query -W -f='${Status}|${Architecture}\n' "$1" 2>/dev/null || true)
  return 1
}

missing=()
for pkg in "$@"; do
  installed "$pkg" || missing+=("$pkg")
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
# Another package manager may hold the lock for a while (a package being
# installed and its triggers run, as the package tests do with quadfill's own
# package): wait for it rather than fail.
lock_wait=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${lock_wait[@]}" update -q
"${as_root[@]}" apt-get "${lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
