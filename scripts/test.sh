#!/bin/sh
# The whole test suite, warnings as errors, in two builds: Release with GCC
# and an ASan/UBSan build with clang, each run by CTest in its own build
# directory. A failing suite does not stop the other one; the script ends
# with a non-zero status when either build or either suite failed.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
jobs=$(nproc)
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
failed=0

echo "== Release, GCC"
cmake -S . -B build-ci-gcc -DCMAKE_BUILD_TYPE=Release -DZELMOR_WERROR=ON \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ $launcher >/dev/null
cmake --build build-ci-gcc -j "$jobs"
(cd build-ci-gcc && ctest --output-on-failure -j "$jobs") || failed=1

echo "== ASan/UBSan, clang"
cmake -S . -B build-ci-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMOR_SANITIZE=ON \
      -DZELMOR_BENCH=OFF -DZELMOR_WERROR=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $launcher >/dev/null
cmake --build build-ci-asan -j "$jobs"
(cd build-ci-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs") || failed=1

exit $failed
