#!/bin/sh
# scripts/setup.sh against fake dpkg-query, id and apt-get placed first in
# PATH: MISSING names the packages the fake dpkg-query reports as not
# installed, AS_UID the user the fake id reports, locales the locales the
# fake locale -a lists, and the fake apt-get only writes down how it was
# called.
#   tests/setup_test.sh path/to/setup.sh
set -u
setup=$1
fakes=$(mktemp -d)
trap 'rm -rf "$fakes"' EXIT

cat >"$fakes/dpkg-query" <<'EOF'
#!/bin/sh
for last; do :; done
for package in $MISSING; do
  [ "$package" = "$last" ] && { printf 'unknown ok not-installed'; exit 0; }
done
printf 'install ok installed'
EOF
cat >"$fakes/id" <<'EOF'
#!/bin/sh
echo "$AS_UID"
EOF
cat >"$fakes/locale" <<'EOF'
#!/bin/sh
printf '%s\n' $LOCALES
EOF
cat >"$fakes/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$APT_LOG"
EOF
chmod +x "$fakes/dpkg-query" "$fakes/id" "$fakes/locale" "$fakes/apt-get"

failures=0
locales="C C.utf8 POSIX en_US.utf8"
# check NAME MISSING UID WANT_STATUS WANT_OUTPUT WANT_APT_LOG [OPTION...]
check() {
  name=$1 missing=$2 uid=$3 want_status=$4 want_output=$5 want_log=$6
  shift 6
  log="$fakes/apt.log"
  : >"$log"
  output=$(MISSING=$missing AS_UID=$uid LOCALES=$locales APT_LOG=$log PATH="$fakes:$PATH" sh "$setup" "$@" 2>&1)
  status=$?
  if [ "$status" != "$want_status" ] || [ "$output" != "$want_output" ] ||
     [ "$(cat "$log")" != "$want_log" ]; then
    echo "FAIL $name: status $status (want $want_status)"
    echo "  output:  [$output]"
    echo "  want:    [$want_output]"
    echo "  apt-get: [$(cat "$log")]"
    echo "  want:    [$want_log]"
    failures=$((failures + 1))
  fi
}

nl='
'
check "all there" "" 1000 0 "" ""
check "tests all there, as root" "" 0 0 "" "" --tests --fuzz

check "not root: the command, no install" "libedit-dev valgrind" 1000 1 \
  "setup.sh: missing packages: libedit-dev valgrind${nl}Install them as root, then run make again:${nl}  sudo sh -c 'apt-get update && apt-get install -y libedit-dev valgrind'" \
  "" --tests
check "root: update, then install" "libedit-dev valgrind" 0 0 \
  "setup.sh: installing libedit-dev valgrind" \
  "apt-get update -q${nl}apt-get install -y -q libedit-dev valgrind" --tests
check "dry run lists, installs nothing" "cmake chromium-driver" 0 0 \
  "setup.sh: missing: cmake chromium-driver${nl}setup.sh: would run: apt-get update && apt-get install -y cmake chromium-driver" \
  "" --tests --dry-run

check "test packages only with --tests" "valgrind chromium" 1000 0 "" ""
check "fuzz packages only with --fuzz" "clang" 1000 0 "" "" --tests
check "fuzz packages with --fuzz" "clang" 0 0 "setup.sh: installing clang" \
  "apt-get update -q${nl}apt-get install -y -q clang" --fuzz
check "package tools only with --deb" "dpkg-dev file lintian" 0 0 "" "" --tests
check "package tools with --deb" "dpkg-dev file lintian" 0 0 "setup.sh: installing dpkg-dev file lintian" \
  "apt-get update -q${nl}apt-get install -y -q dpkg-dev file lintian" --build-only --deb
check "GoogleTest by default" "libgtest-dev" 0 0 "setup.sh: installing libgtest-dev" \
  "apt-get update -q${nl}apt-get install -y -q libgtest-dev"
check "no GoogleTest for a build without tests" "libgtest-dev" 1000 0 "" "" --build-only
check "the tests need GoogleTest" "libgtest-dev" 0 0 "setup.sh: installing libgtest-dev" \
  "apt-get update -q${nl}apt-get install -y -q libgtest-dev" --build-only --tests
locales="C C.utf8 POSIX"
check "no English locale: the tests need it" "" 1000 1 \
  "setup.sh: the locale en_US.UTF-8 is missing. Generate it as root, then run make again:${nl}  sudo sh -c \"echo 'en_US.UTF-8 UTF-8' >>/etc/locale.gen && locale-gen\"" \
  "" --tests
check "no English locale: the build does not" "" 1000 0 "" ""
check "no English locale, dry run" "valgrind" 0 0 \
  "setup.sh: missing: valgrind${nl}setup.sh: would run: apt-get update && apt-get install -y valgrind${nl}setup.sh: would run: echo 'en_US.UTF-8 UTF-8' >>/etc/locale.gen && locale-gen" \
  "" --tests --dry-run
locales="C en_US.UTF-8"
check "English locale spelt as given" "" 1000 0 "" "" --tests
check "unknown option" "" 0 2 "setup.sh: unknown option --all" "" --all

[ "$failures" = 0 ]
