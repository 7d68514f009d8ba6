#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test the app.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake pkg-config git ca-certificates \
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-tools-dev qt6-svg-dev \
  qt6-qpa-plugins qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates \
  qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtqml qml6-module-qtqml-models \
  qml6-module-qtqml-workerscript qml6-module-qtquick-dialogs libqt6svg6 libgl-dev \
  xvfb xauth x11-utils xdotool libx11-dev libxtst-dev libxi-dev libxext-dev libxcb1-dev maim trayer openbox jwm icewm fonts-dejavu-core \
  pulseaudio pulseaudio-utils libpulse-dev libsndfile1-dev ffmpeg \
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libavfilter-dev \
  pocketsphinx pocketsphinx-en-us libpocketsphinx-dev libsphinxbase-dev pocketsphinx-testdata \
  espeak-ng sox ripgrep tesseract-ocr tesseract-ocr-eng libtesseract-dev libleptonica-dev libical-dev libicu-dev \
  dbus-x11 xdg-utils procps desktop-file-utils \
  clang libclang-rt-14-dev lld
