#!/usr/bin/env bash
# The real program under a flood of link requests whose every handling waits on a
# peer that never answers: it stays up, keeps its descriptors bounded, and answers
# a Find once the flood is over.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session.sh"
session_start "$1"
python3 "$here/link_flood.py" "$PROGRAM_PID" || { tail -n 20 "$SESSION_DIR/program.log"; exit 1; }
