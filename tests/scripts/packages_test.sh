#!/bin/sh
# The build's package step (scripts/packages.sh) against stand-ins for id,
# sudo, dpkg, dpkg-query and apt-get that log what they are asked: the i386
# architecture is added before the package lists are read, the lists are read
# before anything is installed, only missing packages are installed, and a
# user who is not root goes through sudo (which keeps the frontend setting).
# Usage: packages_test.sh SOURCE_DIR
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

stub() {
  printf '#!/bin/sh\n%s\n' "$2" > "$work/bin/$1"
  chmod +x "$work/bin/$1"
}
stub id 'echo "$FAKE_UID"'
stub sudo 'echo "sudo $*" >> "$LOG"'
stub dpkg 'case $1 in
  --print-foreign-architectures) [ -z "$FAKE_ARCHS" ] || echo "$FAKE_ARCHS" ;;
  *) echo "dpkg $*" >> "$LOG" ;;
esac'
# dpkg-query -W -f=FORMAT NAME: installed unless NAME is in FAKE_MISSING.
stub dpkg-query 'for m in $FAKE_MISSING; do [ "$m" = "$3" ] && exit 1; done
echo "install ok installed"'
stub apt-get 'echo "apt-get $*${DEBIAN_FRONTEND:+ [$DEBIAN_FRONTEND]}" >> "$LOG"'

failures=0
# Each case: name, user id, foreign architectures, missing packages, then
# the expected log, one command a line.
check() {
  name=$1
  LOG=$work/log FAKE_UID=$2 FAKE_ARCHS=$3 FAKE_MISSING=$4
  export LOG FAKE_UID FAKE_ARCHS FAKE_MISSING
  : > "$LOG"
  if ! env -u DEBIAN_FRONTEND PATH="$work/bin:$PATH" sh "$src/scripts/packages.sh" > /dev/null; then
    echo "FAIL $name: the script failed"
    failures=$((failures + 1))
    return
  fi
  if [ "$(cat "$LOG")" != "$5" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$name" "$5" "$(cat "$LOG")"
    failures=$((failures + 1))
  fi
}

check "fresh machine, a user with sudo" 1000 "" \
  "help2man libpng-dev:i386 libjpeg62-turbo-dev:i386 libexif-dev:i386 liblcms2-dev:i386" \
  "sudo dpkg --add-architecture i386
sudo apt-get update
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends help2man libpng-dev:i386 libjpeg62-turbo-dev:i386 libexif-dev:i386 liblcms2-dev:i386"

check "i386 present, one i386 package missing, root" 0 "i386" "liblcms2-dev:i386" \
  "apt-get update
apt-get install -y --no-install-recommends liblcms2-dev:i386 [noninteractive]"

check "no i386 architecture yet, root" 0 "x32" "libpng-dev:i386" \
  "dpkg --add-architecture i386
apt-get update
apt-get install -y --no-install-recommends libpng-dev:i386 [noninteractive]"

check "a native package missing, a user with sudo" 1000 "i386" "cmake" \
  "sudo apt-get update
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends cmake"

check "everything installed, a user without sudo rights" 1000 "" "" ""

echo "package step: $failures failed"
[ "$failures" = 0 ]
