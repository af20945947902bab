#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Brackenfold needs.
# Idempotent and non-interactive; does nothing (quickly) when all are present. zenity gives the
# file and folder choosers the desktop's own dialog (new folders, several folders at once); without
# it the app falls back to a chooser of its own. xdg-utils brings xdg-open, through which the app
# opens folders, the manual and the report in the browser. openbox is the window manager that the
# tests of what only a window manager does (when a box is activated, where it opens) start on a
# virtual display of their own. btrfs-progs brings mkfs.btrfs, with which a delivery test makes a
# btrfs disk with a subvolume below the output folder. exfatprogs (mkfs.exfat) and exfat-fuse
# (mount.exfat-fuse, on fuse3) give the delivery tests an exFAT disk as a delivery drive is here,
# mounted through FUSE, unmounted and mounted again. libicu-dev finds where a name may be cut between
# characters; unicode-data brings Unicode's own tests of those boundaries. libxxhash-dev brings the
# hash the render takes of every file it writes; libsimdjson-dev the parser of the lists a render
# leaves for the next one. fonts-noto-core and fonts-wqy-microhei have the letters of the scripts
# the theme's typeface lacks (Thai, Devanagari and others; Japanese, Chinese and Korean), which
# the app draws from whichever installed font fontconfig finds for them (libfontconfig1-dev); the
# tests draw these scripts.

set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source
    libflac-dev libpng-dev zlib1g-dev libjpeg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core fonts-noto-core fonts-wqy-microhei
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libicu-dev unicode-data
    libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
    libxxhash-dev libsimdjson-dev
    xvfb xauth openbox
    zenity xdg-utils
    btrfs-progs
    exfatprogs exfat-fuse fuse3
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
