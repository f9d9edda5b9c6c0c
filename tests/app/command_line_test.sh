#!/usr/bin/env bash
# The command line of the real program: the toolkit's standard options open the window,
# arguments the program does not know are ignored with a one-line warning each, and
# --help and --version still answer.
set -euo pipefail

orlentis=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$orlentis" "$work/orlentis"
fail() { echo "FAIL: $*"; exit 1; }

# No display of any kind unless an option names one. (env replaces itself with the
# program, so a background run's $! is the program's own process.)
run=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/orlentis")

# Waits until the program catches SIGTERM (bit 15 of SigCgt): its window is up then.
wait_for_window() {
    local caught
    for _ in $(seq 200); do
        caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0)
        (( 0x${caught:-0} & 0x4000 )) && return 0
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.05
    done
}

# Unknown arguments: warned about, then the console runs (input at its end is Exit).
status=0
"${run[@]}" --frobnicate extra.sql </dev/null >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 0 ]] || fail "unknown arguments: exit status $status"
expected="orlentis: ignoring unknown argument '--frobnicate'
orlentis: ignoring unknown argument 'extra.sql'"
[[ $(cat "$work/err") == "$expected" ]] || fail "unknown arguments: stderr was: $(cat "$work/err")"
grep -q 'CS>' "$work/out" || fail "unknown arguments: the console did not run: $(cat "$work/out")"
echo "unknown arguments: warned, console ran, status 0"

# The toolkit's options: the window opens on the platform they name; SIGTERM then closes
# it the ordinary way.
for options in "-platform offscreen -style Fusion" "--platform offscreen -style=Fusion -reverse" \
               "-display :97 -platform offscreen"; do
    # shellcheck disable=SC2086
    "${run[@]}" --show-window $options </dev/null >"$work/out" 2>"$work/err" &
    pid=$!
    wait_for_window "$pid"
    kill -s TERM "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    [[ $status -eq 0 ]] || fail "$options: exit status $status: $(cat "$work/err")"
    ! grep -q 'ignoring\|unknown' "$work/err" || fail "$options: $(cat "$work/err")"
    echo "$options: window opened and closed, status 0"
done

# Without --show-window, -platform offscreen is what makes a display reachable: input
# that is no terminal, pipe or file then opens the window.
"${run[@]}" -platform offscreen </dev/null >"$work/out" 2>"$work/err" &
pid=$!
wait_for_window "$pid"
kill -s TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || fail "-platform offscreen: exit status $status: $(cat "$work/err")"
! grep -q 'CS>' "$work/out" || fail "-platform offscreen: the console ran instead of the window"
echo "-platform offscreen: the window face ran"

"${run[@]}" --help >"$work/out" 2>&1 || fail "--help failed"
grep -q '^Usage: orlentis' "$work/out" || fail "--help: $(cat "$work/out")"
"${run[@]}" --version >"$work/out" 2>&1 || fail "--version failed"
grep -q '^orlentis [0-9]' "$work/out" || fail "--version: $(cat "$work/out")"
echo "--help and --version answer"
