#!/usr/bin/env bash
# Installs every Debian package the project needs; skips what is already there.
set -euo pipefail
PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-ibase qt6-l10n-tools qt6-tools-dev-tools
  libgl-dev libsqlite3-dev zlib1g-dev libfontconfig-dev libharfbuzz-dev libicu-dev libfreetype-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libhpdf-dev qt6-pdf-dev qt6-translations-l10n
  libcups2-dev cups-daemon cups-client cups-filters
  fonts-liberation fonts-dejavu-core fonts-noto-cjk fonts-symbola fonts-urw-base35 poppler-utils xvfb xauth openbox xdotool sqlite3 time
  firebird3.0-server-core firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev
  libsodium-dev
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
