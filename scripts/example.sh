#!/bin/sh
# Builds ZLM and runs it on a fresh copy of the bundled example setup.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zlm
build/bin/zlm ?
