#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent: packages already present are not fetched again.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  clang-format-14
  qt6-base-dev libgl-dev
  xvfb xdotool
  libqt6sql6-sqlite libqt6sql6-odbc unixodbc-dev
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev
  python3-aiosmtpd python3-pyftpdlib
  libssl-dev
  poppler-utils
  # Fonts for the scripts a glossary holds: Noto for Cyrillic, Greek, Arabic, Hebrew,
  # Thai, Devanagari and more; WenQuanYi Micro Hei for Chinese, Japanese and Korean
  # (a small fraction of the Noto CJK download).
  fonts-noto-core fonts-wqy-microhei
  libreoffice-dev libreoffice-dev-common
  libreoffice-core-nogui libreoffice-calc-nogui libreoffice-writer-nogui
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
