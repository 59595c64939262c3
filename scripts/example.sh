#!/bin/sh
# Builds ZLM, lays out a fresh copy of the example setup with sample inbound
# packets from two links, runs "zlm TOSS" on it and shows what happened.
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
sh scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zlm zlmmkexample
dir=$(mktemp -d)/example
build/bin/zlmmkexample examples "$dir"
cd "$dir"
set +e
ZELMOR="$dir" "$top/build/bin/zlm" TOSS
level=$?
set -e
echo
echo "== errorlevel $level (1 netmail, 2 echomail, 4 bundle)"
echo "== $dir/ZELMOR.LOG"
# zlm shows its lines in the terminal's character set; the log file itself
# stays in code page 437, as other FTN programs read it.
tr -d '\r' < ZELMOR.LOG | iconv -f CP437 -t UTF-8 2>/dev/null || tr -d '\r' < ZELMOR.LOG
echo "== messages per area"
for f in bases/*.jdx; do
  echo "$(basename "$f" .jdx): $(( $(stat -c %s "$f") / 8 ))"
done
echo "netmail: $(ls netmail/*.msg 2>/dev/null | wc -l)"
echo "== outbound"
find out -type f ! -name .keep | sort
for f in out/*.flo; do [ -f "$f" ] && { echo "$f:"; tr -d '\r' < "$f"; }; done
exit 0
