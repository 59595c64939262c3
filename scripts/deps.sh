#!/bin/sh
# Installs with apt-get whatever of the build and test tools is missing.
set -e
need=""
for p in cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev \
         zip unzip tmux crashmail binkd jamnntpd iproute2 util-linux; do
  dpkg -s "$p" >/dev/null 2>&1 || need="$need $p"
done
if [ -n "$need" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
fi
