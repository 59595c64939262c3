#!/bin/sh
# Installs with apt-get whatever of the build and test tools is missing.
set -e
need=""
for p in cmake g++ clang libclang-rt-dev make libgtest-dev libgmock-dev libbenchmark-dev \
         libncurses-dev zip unzip tmux crashmail binkd jamnntpd iproute2 util-linux; do
  dpkg -s "$p" >/dev/null 2>&1 || need="$need $p"
done
if [ -n "$need" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
fi
# Debian 12's amd64 jamnntpd reads only every other index entry; its i386
# build reads them all, so the JAM peer test prefers it.
if [ "$(dpkg --print-architecture)" = amd64 ] && ! dpkg -s jamnntpd:i386 >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq jamnntpd:i386 || true
fi
