#!/usr/bin/env bash
# Installs every Debian package and npm package the build and the tests need.
# Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake g++ make pkg-config
  # core
  libsqlite3-dev sqlite3 nlohmann-json3-dev libasio-dev libssl-dev
  # shell
  libbrotli-dev brotli libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libx11-dev libxcb1-dev
  # tests
  googletest libgtest-dev
  xvfb xdotool dbus dbus-x11 x11-utils x11-xkb-utils webkit2gtk-driver
  python3-dbus python3-gi openbox
  # the C++ layout check (scripts/format.sh); Debian 12's clang-format
  clang-format-14
  # printing the invoice to PDF and reading it back
  gir1.2-webkit2-4.1 ghostscript
  # the colour emoji the pages show (targets)
  fonts-noto-color-emoji
  # Ninja for every build tree; clang with its sanitizer and libFuzzer runtimes, and its
  # linker, for the sanitizer and fuzz builds
  ninja-build clang-19 libclang-rt-19-dev lld-19
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "deps: node and npm are needed to build the pages" >&2
  exit 1
fi

# The pages' packages, pinned by ui/package-lock.json; reinstalled only when the lock changed.
if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.package-lock.json
  if [ ! -f "$stamp" ] || [ ui/package-lock.json -nt "$stamp" ]; then
    (cd ui && npm ci --no-audit --no-fund)
  fi
fi

# The end-to-end journeys' WebDriver client, pinned by tests/e2e/package-lock.json.
if [ -f tests/e2e/package-lock.json ]; then
  stamp=tests/e2e/node_modules/.package-lock.json
  if [ ! -f "$stamp" ] || [ tests/e2e/package-lock.json -nt "$stamp" ]; then
    (cd tests/e2e && npm ci --no-audit --no-fund)
  fi
fi
