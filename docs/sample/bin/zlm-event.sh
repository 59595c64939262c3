#!/bin/sh
# zlm-event.sh: runs ZLM for the sample node (docs/guide/setup.md).
#
#   zlm-event.sh session   after a mailer session: unpack and toss what came
#                          in, answer area-manager requests, send new mail
#   zlm-event.sh written   after writing mail in an editor: scan the bases
#                          and pack the netmail folder
#   zlm-event.sh daily     once a night: tell links of their refused mail,
#                          clean the outbound, pack the message bases
ZELMOR=/var/spool/ftn/etc
BIN=/opt/zelmor/bin
export ZELMOR
cd "$ZELMOR" || exit 1

case "$1" in
  session) "$BIN/zlm" TOSS SCAN MGR PACK ;;
  written) "$BIN/zlm" SCAN MGR PACK ;;
  daily)   "$BIN/zlm" SAYERR PACK CLEAN; "$BIN/zlmclean" PACK ;;
  *) echo "usage: $0 session|written|daily" >&2; exit 2 ;;
esac
level=$?

# The errorlevel is a set of bits: 1 netmail arrived, 2 echomail was stored,
# 4 a bundle was made for the mailer.
if [ $((level & 1)) -ne 0 ]; then
  echo "$(date '+%F %T') new netmail in /var/spool/ftn/netmail" >> /var/spool/ftn/log/event.log
fi
exit 0
