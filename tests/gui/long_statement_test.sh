#!/usr/bin/env bash
# The real program on a private X server with a statement that runs until it is stopped:
# Esc stops it, the driver's message is shown, and the window goes on (a statement typed
# afterwards runs). A stop signal while one runs ends the program in order: the statement
# is stopped and the lists are written. Stopped statements stay out of the history.
set -euo pipefail

# shellcheck source=private_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/private_display.sh"

orlentis=$1
title="Morvane Orlentis 工具"
endless="with recursive c(n) as (select 1 union all select n + 1 from c) select count(*) from c"
use_work_directory
fail() { echo "FAIL: $*"; cat "$work/program.log" 2>/dev/null || true; exit 1; }

start_private_display 121 150 "$work/xvfb.log"
export DISPLAY=$display
sqlite3 "$work/long.db" "create table t(v text);"
connection="Driver=SQLite3;Database=$work/long.db"
printf '%s\r\n' "$connection" >"$work/dbc.lst"
cp "$orlentis" "$work/orlentis"

start_program() {
    start_program_window
    await_window "^$title v"
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    sleep 0.3
    xdotool key Down alt+c # the saved connection, connected
    sleep 1
}

# Types a statement into the statement box (client 100,75) in place of its text.
type_statement() {
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 0.3
    xdotool mousemove --window "$window" $((100 + skin_left)) $((75 + skin_top)) click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 5 "$1"
}

# Waits for a message box (another visible window of the program) and answers it with
# Return.
answer_box() {
    local box=""
    for _ in $(seq 100); do
        box=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | grep -vx "$window" | head -1) &&
            [[ -n $box ]] && break
        sleep 0.1
    done
    [[ -n $box ]] || fail "no message box: $1"
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    sleep 0.3
    xdotool key Return
    sleep 0.5
}

# Esc stops the statement, and the window goes on.
start_program
type_statement "$endless"
xdotool key alt+o
sleep 1.5
kill -0 "$program_pid" || fail "the program ended while the statement ran"
xdotool key Escape
answer_box "the stopped statement's message"
type_statement "insert into t values ('after the stop')"
xdotool key alt+e
answer_box "Execute's count"
[[ $(sqlite3 "$work/long.db" "select count(*) from t") == 1 ]] ||
    fail "the statement typed after the stop did not run"

# SIGTERM while a statement runs: it is stopped, and the program ends the ordinary way.
type_statement "$endless"
xdotool key alt+e
sleep 1.5
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status -eq 0 ]] || fail "the program ended with status $status"
if grep -E "runtime error|AddressSanitizer|LeakSanitizer" "$work/program.log"; then
    fail "the sanitizers reported a fault"
fi
[[ $(cat "$work/sql.lst") == "insert into t values ('after the stop')"$'\r' ]] ||
    fail "sql.lst: $(cat "$work/sql.lst")"
echo "long statements: Esc stopped one and the window went on; SIGTERM stopped one and wrote the lists"
