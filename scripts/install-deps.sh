#!/usr/bin/env bash
# Installs every Debian package the build, the plug-ins and the tests need,
# then the page's pinned npm packages (the interop library, the Inter font and
# the browser-test driver) into node_modules. Quick when all is there already.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
    juce-modules-source libgtest-dev libbenchmark-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libx11-dev libxcb1-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libpng-dev libjpeg-dev libgtk-3-dev libwebkit2gtk-4.1-dev
    lilv-utils lv2-dev sordi python3 python3-mido xvfb xauth x11-utils xdotool jackd2 jalv
    # the standalone app's drum kit: FluidSynth and the FluidR3 General MIDI sound font
    libfluidsynth-dev fluid-soundfont-gm
    chromium
    # a host the plug-ins are tried in headless (ardour7-lua)
    ardour
)
# Node.js may come from elsewhere already; Debian's is used only when none is there.
command -v node > /dev/null || packages+=(nodejs)
command -v npm > /dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "dependencies: all Debian packages installed"
else
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "dependencies: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" > /dev/null
fi

# Exactly the versions in package-lock.json; the build embeds files from here.
npm ci --no-audit --no-fund --no-update-notifier --loglevel=error > /dev/null
echo "dependencies: npm packages installed from package-lock.json"
