#!/bin/sh
# Installs the Debian packages the build needs, when any is missing: the
# native tools and libraries, and the i386 development packages of the
# libraries that the product configuration (build/i386) links. Adds the i386
# architecture first when dpkg does not have it. Runs as root, or through sudo.
set -eu

native="cmake ninja-build g++-multilib googletest libtool libltdl-dev libpng-dev libjpeg62-turbo-dev libexif-dev liblcms2-dev help2man pkg-config clang libclang-rt-dev"
i386="libpng-dev:i386 libjpeg62-turbo-dev:i386 libexif-dev:i386 liblcms2-dev:i386"

missing=""
for p in $native $i386; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" ||
    missing="$missing $p"
done
[ -n "$missing" ] || exit 0

as_root=""
[ "$(id -u)" = 0 ] || as_root=sudo
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture"
  $as_root dpkg --add-architecture i386
fi
echo "Installing:$missing"
$as_root apt-get update
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
