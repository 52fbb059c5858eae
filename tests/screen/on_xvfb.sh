#!/usr/bin/env bash
# Runs a Qt test program on the xcb platform against a private Xvfb display, so what
# it reads back is what an X server holds.
#   on_xvfb.sh PROGRAM [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb.sh"
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
trap xvfb_stop EXIT
trap 'exit 1' TERM INT HUP
xvfb_start 1280x1024x24 || exit 1
QUILLET_TEST_QPA=xcb "$@"
