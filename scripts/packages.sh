# Debian packages the project needs, and a quiet installer of whatever is missing.
# Sourced by run.sh, test.sh and bench/run.sh.

KAVELO_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libexiv2-dev libpugixml-dev
  libxcb1-dev
  libgphoto2-dev libgphoto2-6
  libudev-dev
  libv4l-dev libv4lconvert0
  libzbar-dev
)

# Focus stacking runs these programs; the program and its tests need them.
KAVELO_RUN_PACKAGES=(
  hugin-tools enfuse
)

KAVELO_TEST_PACKAGES=(
  libgtest-dev libgmock-dev xvfb xauth
  libjpeg-turbo-progs libtiff-tools exiv2
  clang libclang-rt-14-dev
  poppler-utils fonts-dejavu-core
  x11-utils xdotool imagemagick python3-pil
  desktop-file-utils groff-base
  v4l-utils gphoto2
  libimage-exiftool-perl imagej zint
)

# For -DKAVELO_BUILD_BENCH=ON.
KAVELO_BENCH_PACKAGES=(
  libbenchmark-dev
  libvips-dev libvips-tools libmagick++-dev hyperfine
  libtiff-dev
)

# Installs the named packages that are not installed yet; quick when none is missing.
kavelo_install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
