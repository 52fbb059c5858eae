#!/bin/sh
# Two omnel-link processes on swapped channels, driven from the shell: the first
# keeps running on a fifo while the second sends its lines and goes.
set -eu
tool=$1
work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work"

mkfifo "$work/in"
"$tool" --channel "Left side" --peer "Right side" --mark-sent <"$work/in" >"$work/left.out" &
left=$!
exec 3>"$work/in"

# Wait until the first has announced itself (to nobody yet).
i=0
until grep -q '^sent: OMNEL FENNOW ATIVADO$' "$work/left.out" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "left side never started"; exit 1; }
    sleep 0.1
done

printf 'BPM=100\n[START]\n' | "$tool" --channel "Right side" --peer "Left side" >"$work/right.out"
echo '[STOP]' >&3
exec 3>&-
wait $left

cat >"$work/left.expected" <<'END'
sent: OMNEL FENNOW ATIVADO
OMNEL FENNOW ATIVADO
BPM=100
[START]
OMNEL FENNOW DESLIGADO
sent: [STOP]
sent: OMNEL FENNOW DESLIGADO
END
: >"$work/right.expected"
diff -u "$work/left.expected" "$work/left.out"
diff -u "$work/right.expected" "$work/right.out"
echo ok
