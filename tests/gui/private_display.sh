# Sourced by the GUI test scripts: starts an Xvfb server on the first free display number
# from $1 to $2 (1024x768, no TCP, $4 bits per pixel, default 24), its output in the file
# $3. Sets `display` (":N") and `xvfb_pid`; the caller stops the server, for example with
# stop_program_and_display.
start_private_display() {
    local number
    display=""
    for number in $(seq "$1" "$2"); do
        if [[ ! -e /tmp/.X11-unix/X$number && ! -e /tmp/.X$number-lock ]]; then
            display=:$number
            break
        fi
    done
    [[ -n $display ]] || { echo "no free X display number" >&2; return 1; }
    Xvfb "$display" -screen 0 "1024x768x${4:-24}" -nolisten tcp >"$3" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -S /tmp/.X11-unix/X${display#:} ]] && return 0
        sleep 0.1
    done
    echo "Xvfb did not start on $display" >&2
    return 1
}

# Stops the program ($program_pid, when set) and the X server ($xvfb_pid, when set) with
# the signal $1 (default TERM) for the program, and waits for both.
stop_program_and_display() {
    [[ -n ${program_pid:-} ]] && kill "-${1:-TERM}" "$program_pid" 2>/dev/null || true
    [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}

# Makes a work directory, $work, that is removed on exit after the program and the X
# server are stopped.
use_work_directory() {
    work=$(mktemp -d)
    xvfb_pid=""
    program_pid=""
    trap 'stop_program_and_display; rm -rf "$work"' EXIT
}

# Starts the program copied into $work there, its window shown on $DISPLAY and its output
# in $work/program.log; further arguments go to the program. Sets `program_pid`.
start_program_window() {
    (cd "$work" && exec env -u QT_QPA_PLATFORM ./orlentis --show-window "$@" </dev/null \
        >"$work/program.log" 2>&1) &
    program_pid=$!
}

# Waits up to 15 s for a window whose name matches $1 (further arguments: options of
# `xdotool search`, such as --onlyvisible) and sets `window`; calls the script's `fail`
# when none appears.
await_window() {
    local name=$1
    shift
    window=""
    for _ in $(seq 150); do
        window=$(xdotool search "$@" --name "$name" 2>/dev/null | head -1) && [[ -n $window ]] &&
            return 0
        sleep 0.1
    done
    fail "the main window did not appear"
}

# The window skin's frame: the designed controls of a window sit this far right of and
# below its top-left corner (the left border and the caption bar).
# shellcheck disable=SC2034
skin_left=10 skin_top=36
