#!/usr/bin/env bash
# A polite request to stop (SIGTERM, SIGHUP, SIGINT) closes the workbench the ordinary
# way: it exits with 0 and writes its lists (a list read with LF line ends is written
# back with CR LF).
set -euo pipefail

orlentis=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for signal in TERM HUP INT; do
    rm -f "$work"/*
    cp "$orlentis" "$work/orlentis"
    printf 'Driver=SQLite3;Database=/nonexistent/a.db\nsecond\n' >"$work/dbc.lst"
    QT_QPA_PLATFORM=offscreen "$work/orlentis" --show-window </dev/null >"$work/out.log" 2>&1 &
    pid=$!
    # Wait until the program catches SIGTERM (bit 15 of SigCgt): its window is up then.
    for _ in $(seq 200); do
        caught=$(awk '/^SigCgt:/ {print $2}' /proc/$pid/status 2>/dev/null || echo 0)
        (( 0x${caught:-0} & 0x4000 )) && break
        sleep 0.05
    done
    kill -s "$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    if [[ $status -ne 0 ]]; then
        echo "SIG$signal: exit status $status"; cat "$work/out.log"; exit 1
    fi
    expected=$'Driver=SQLite3;Database=/nonexistent/a.db\r\nsecond\r\n'
    if [[ $(cat "$work/dbc.lst"; echo x) != "${expected}x" ]]; then
        echo "SIG$signal: dbc.lst was not written back"; od -c "$work/dbc.lst"; exit 1
    fi
    echo "SIG$signal: closed the window, lists written"
done
