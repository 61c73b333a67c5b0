#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, a Node that the page's tools accept
# when the machine's is older (see scripts/node.sh), then the page's npm packages. Only what is
# missing is fetched, so a second run takes seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake pkg-config ninja-build
  libwebkit2gtk-4.1-dev libbrotli-dev libfreetype-dev libcurl4-openssl-dev
  libspdlog-dev libfmt-dev libgtest-dev libgmock-dev libssl-dev
  ffmpeg xdg-utils fonts-dejavu-core fontconfig
  xvfb dbus dbus-x11 webkit2gtk-driver xdotool python3-fonttools python3 openssl
  nodejs npm
  nlohmann-json3-dev libbenchmark-dev
  # The test command checks the C++ layout against .clang-format.
  clang-format
  # The web view plays media through GStreamer: H.264 and AAC (nearly every clip, and AAC music)
  # are decoded only by the libav plugin.
  gstreamer1.0-libav
  # Unicode's case folding, for output names on folders that ignore case.
  libicu-dev
  # The tests make a real exFAT file system (a USB stick's) and mount it through FUSE.
  exfatprogs exfat-fuse
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node and npm may come from outside Debian on developer machines; keep what is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's own npm (under its Node 18) fetches the newer Node the page's tools need.
source scripts/node.sh
shell_node_accepted=yes
page_node_accepted || shell_node_accepted=no
use_page_node --fetch

# The page's packages again when the lock file changed, or when another Node installed them or
# left a native package out (npm skips, without failing, one whose Node range excludes its own):
# the packages' install stamps the Node that made it.
if [[ -f ui/package-lock.json ]]; then
  if [[ ! -d ui/node_modules ]] || [[ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]] ||
    ! node scripts/page-packages.cjs 2>/dev/null; then
    (cd ui && npm ci --no-audit --no-fund)
  fi
fi

# This script's PATH ends with it: the shell that ran it still has the older Node first.
if [[ $shell_node_accepted == no ]]; then
  echo "set-up done; for the page's own commands (in ui/: npm ci, npm run build, npm test, npm run check)" \
    "put the fetched Node first on PATH in your shell: source scripts/node.sh && use_page_node"
fi
