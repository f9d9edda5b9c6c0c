#!/usr/bin/env bash
# The real program on a private X server, driven by real key events (xdotool) as a
# user's keyboard drives it: Alt chords of disabled buttons leave the saved connection
# string alone, Alt+C connects, a click on a table and Ctrl+S in the statement box write
# the Select template, and Alt+O opens it, so it enters the statement history.
set -euo pipefail

# shellcheck source=private_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/private_display.sh"

orlentis=$1
title="Morvane Orlentis 工具 v1.0.0"

use_work_directory
fail() { echo "FAIL: $*"; cat "$work/program.log" 2>/dev/null || true; exit 1; }

start_private_display 121 150 "$work/xvfb.log"
export DISPLAY=$display

sqlite3 "$work/keys.db" "create table customers(id integer, name text); insert into customers values (1, 'Ann');"
connection="Driver=SQLite3;Database=$work/keys.db"
printf '%s\r\n' "$connection" >"$work/dbc.lst"
cp "$orlentis" "$work/orlentis"
start_program_window
await_window "^$title\$"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.3 # let it take the focus

# Disconnected: the connection box has the focus; Down picks the saved string. Execute,
# Open and Execute batch are disabled, Q has no button: none of them may type into it.
xdotool key --delay 50 Down ctrl+a alt+e alt+o alt+b alt+q
xdotool key alt+c
# Connected when the table list fills: click its first row (design 30,97, inside the
# skin's frame), then into the statement box (100,75).
sleep 1
xdotool mousemove --window "$window" $((30 + skin_left)) $((97 + skin_top)) click 1
sleep 0.3
xdotool mousemove --window "$window" $((100 + skin_left)) $((75 + skin_top)) click 1
sleep 0.3
xdotool key ctrl+s
sleep 0.3
xdotool key alt+o
sleep 1

# SIGTERM closes the window the ordinary way: its lists are written.
kill -TERM "$program_pid"
wait "$program_pid" || fail "the program ended with status $?"
program_pid=""

[[ $(cat "$work/dbc.lst") == "$connection"$'\r' ]] || fail "dbc.lst: $(od -c "$work/dbc.lst" | head)"
[[ -f $work/sql.lst ]] || fail "no statement ran: nothing in the history"
[[ $(cat "$work/sql.lst") == "Select * From customers"$'\r' ]] || fail "sql.lst: $(cat "$work/sql.lst")"
echo "real keys: Alt chords typed nothing, Alt+C connected, Ctrl+S wrote the template, Alt+O ran it"
