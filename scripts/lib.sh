# Shared by scripts/run, scripts/test and scripts/bench: package installation and the build.
# shellcheck shell=bash

TAVRIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the build and the tests need.
TAVRIN_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libssl-dev libisal-dev libsodium-dev gnupg gpgv minisign
                 libxxhash-dev librust-blake3-dev libgl-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools rhash python3 coreutils
                 fonts-wqy-microhei xvfb xauth dbus desktop-file-utils locales libglib2.0-bin xdg-utils
                 hashdeep b3sum xxhash tzdata)

# What scripts/package needs besides: CPack's dependency scan (dpkg-shlibdeps, file), the checks
# of --check (lintian, appstreamcli, man).
TAVRIN_PACKAGE_TOOLS=(dpkg-dev file lintian appstream man-db)

# What scripts/screenshot needs besides: keys sent to the window, the screen dumped and made a PNG.
TAVRIN_SCREENSHOT_TOOLS=(xdotool x11-apps x11-utils netpbm)

# Installs whatever of the given packages is missing (as root, or through sudo).
tavrin_install() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# tavrin_build DIR [cmake options...]: configures DIR (only what changed, once it exists) and builds.
tavrin_build() {
    local dir=$1
    shift
    cmake -S "$TAVRIN_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}
