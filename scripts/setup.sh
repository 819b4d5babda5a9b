#!/bin/sh
# Checks that the Debian packages the build needs are installed, and
# installs the missing ones with apt-get when run as root; otherwise prints
# the command that installs them and fails.
#
#   scripts/setup.sh [--build-only] [--tests] [--fuzz] [--deb] [--dry-run]
#
# With no option: what `cmake -S . -B build` needs (the compiler, CMake,
# gettext, libedit, libpng, GoogleTest and libvterm). --build-only: the same
# without GoogleTest and libvterm, for a build configured with -DZARNIK_TESTS=OFF. --tests adds
# what some tests run (valgrind, groff, the locale en_US.UTF-8, and chromium
# with its driver and selenium for the atlas in a browser); --fuzz adds clang and its fuzzer
# runtime; --deb what `make deb` runs (dpkg-shlibdeps, file) and lintian,
# which checks the package. --dry-run only says what it would install.
set -eu

build="cmake g++ make pkg-config gettext libedit-dev libpng-dev zlib1g-dev"
# libvterm: the terminal emulator through which the tests read the screen.
gtest="libgtest-dev libvterm-dev"
# groff-base holds the groff command and the man macros the page check uses.
tests="valgrind groff-base locales chromium chromium-driver python3-selenium python3-jsonschema"
fuzz="clang libclang-rt-dev"
deb="dpkg-dev file lintian"

with_gtest=yes
with_tests=no
with_fuzz=no
with_deb=no
dry_run=no
for option in "$@"; do
  case "$option" in
    --build-only) with_gtest=no ;;
    --tests) with_tests=yes ;;
    --fuzz) with_fuzz=yes ;;
    --deb) with_deb=yes ;;
    --dry-run) dry_run=yes ;;
    -h | --help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "setup.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
wanted=$build
[ "$with_gtest" = no ] && [ "$with_tests" = no ] || wanted="$wanted $gtest"
[ "$with_tests" = no ] || wanted="$wanted $tests"
[ "$with_fuzz" = no ] || wanted="$wanted $fuzz"
[ "$with_deb" = no ] || wanted="$wanted $deb"

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup.sh: no dpkg-query, so the packages cannot be checked here; the build needs:" >&2
  echo "  $wanted" >&2
  exit 0
fi

install_packages() {
  missing=""
  for package in $wanted; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing="$missing $package"
  done
  missing=${missing# }
  [ -n "$missing" ] || return 0

  command="apt-get install -y $missing"
  if [ "$dry_run" = yes ]; then
    echo "setup.sh: missing: $missing"
    echo "setup.sh: would run: apt-get update && $command"
    return 0
  fi
  if [ "$(id -u)" != 0 ]; then
    echo "setup.sh: missing packages: $missing" >&2
    echo "Install them as root, then run make again:" >&2
    echo "  sudo sh -c 'apt-get update && $command'" >&2
    exit 1
  fi
  echo "setup.sh: installing $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # shellcheck disable=SC2086  # one word per package
  apt-get install -y -q $missing
}
install_packages

# The English transcripts run under the locale en_US.UTF-8, which the
# locales package generates from the list in /etc/locale.gen.
[ "$with_tests" = yes ] || exit 0
locale -a 2>/dev/null | grep -qix 'en_US\.utf-\{0,1\}8' && exit 0
generate="echo 'en_US.UTF-8 UTF-8' >>/etc/locale.gen && locale-gen"
if [ "$dry_run" = yes ]; then
  echo "setup.sh: would run: $generate"
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "setup.sh: the locale en_US.UTF-8 is missing. Generate it as root, then run make again:" >&2
  echo "  sudo sh -c \"$generate\"" >&2
  exit 1
fi
echo "setup.sh: generating the locale en_US.UTF-8"
sh -c "$generate"
