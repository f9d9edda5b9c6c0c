#!/usr/bin/env bash
# The skinned window of the real program on a private X server, driven by real mouse
# events (xdotool): dragged by its title, resized by its frame, fitted to the work area by
# a double-click on the title, maximized, restored, minimized and closed by its caption
# buttons. First on a bare X server, where the window follows the mouse itself; then under
# a window manager (openbox), which moves, resizes and minimizes it. With -NoSkin, and on a
# display of 8 bits per pixel, the window asks for the window system's own frame instead.
set -euo pipefail

# shellcheck source=private_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/private_display.sh"

orlentis=$1
title="Morvane Orlentis 工具 v1.0.0"

use_work_directory
wm_pid=""
trap 'if [[ -n $wm_pid ]]; then kill "$wm_pid" 2>/dev/null || true; fi; stop_program_and_display; rm -rf "$work"' EXIT
fail() {
    echo "FAIL ($mode): $*"
    cat "$work/program.log" 2>/dev/null || true
    exit 1
}

start_private_display 151 180 "$work/xvfb.log"
export DISPLAY=$display
cp "$orlentis" "$work/orlentis"

start_program() {
    start_program_window "$@"
    await_window "^$title\$" --onlyvisible
    sleep 0.5 # let it settle where it was placed
}

# Sets X, Y, WIDTH and HEIGHT to the window's bounds on the screen.
read_geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# expect_geometry X Y WIDTH HEIGHT [SLACK]: the bounds, each within SLACK pixels.
expect_geometry() {
    local slack=${5:-0} what=$6
    read_geometry
    local got=("$X" "$Y" "$WIDTH" "$HEIGHT") want=("$1" "$2" "$3" "$4") i
    for i in 0 1 2 3; do
        ((got[i] - want[i] <= slack && want[i] - got[i] <= slack)) ||
            fail "$what: the window is at ${got[*]}, expected ${want[*]} (within $slack)"
    done
    echo "ok ($mode): $what: ${got[*]}"
}

# The pointer pressed at ($1,$2), moved one pixel (where a window manager takes over), then
# to ($3,$4), and released.
drag() {
    xdotool mousemove "$1" "$2" sleep 0.2 mousedown 1 sleep 0.2 \
        mousemove $(($1 + 1)) "$2" sleep 0.2 \
        mousemove $((($1 + $3) / 2)) $((($2 + $4) / 2)) sleep 0.2 \
        mousemove "$3" "$4" sleep 0.3 mouseup 1
    sleep 0.5
}

# click_caption_button INDEX: 1 close, 2 maximize/restore, 3 minimize (19 x 20 each, their
# left edges INDEX x 19 + 3 pixels left of the window's right edge, 4 below its top).
click_caption_button() {
    read_geometry
    xdotool mousemove $((X + WIDTH - $1 * 19 - 3 + 9)) $((Y + 14)) sleep 0.2 click 1
    sleep 0.7
}

# The decorations the window asks a window manager for: 0x0 for none (the skin draws its
# own frame), else those of the window system's frame.
decorations() {
    xprop -id "$window" _MOTIF_WM_HINTS | awk -F', ' '{ print $3 }'
}

stop_program() {
    kill "$program_pid"
    wait "$program_pid" || true
    program_pid=""
}

map_state() {
    xwininfo -id "$window" | sed -n 's/.*Map State: //p'
}

run_cases() {
    mode=$1
    start_program
    [[ $(decorations) == 0x0 ]] || fail "the skinned window asks for a frame: $(decorations)"
    read_geometry
    local x0=$X y0=$Y w0=$WIDTH h0=$HEIGHT
    # Without a window manager the window follows the pointer from the press; a window
    # manager moves it from where the pointer first moved (one pixel on).
    local slack=1

    drag $((x0 + 300)) $((y0 + 14)) $((x0 + 401)) $((y0 + 114))
    expect_geometry $((x0 + 100)) $((y0 + 100)) "$w0" "$h0" "$slack" "dragged by the title"

    read_geometry # the right and bottom edges are off the screen now: take the left one
    local edge=$((X + 2)) middle=$((Y + HEIGHT / 2))
    xdotool mousemove $((edge + 1)) "$middle" sleep 0.2 # over the left edge: the size cursor
    drag "$edge" "$middle" $((edge + 201)) "$middle"
    expect_geometry $((X + 200)) "$Y" $((w0 - 200)) "$h0" "$slack" "resized by the left edge"

    read_geometry
    xdotool mousemove $((X + WIDTH / 2)) $((Y + 14)) sleep 0.2 click --repeat 2 --delay 100 1
    sleep 0.7
    expect_geometry 8 8 1008 752 0 "fitted by a double-click on the title"

    click_caption_button 2
    expect_geometry 0 0 1024 768 0 "maximized"
    click_caption_button 2
    expect_geometry 8 8 1008 752 0 "restored"

    click_caption_button 3
    if [[ $mode == bare ]]; then
        # Nobody could give the window back: it stays where it is.
        [[ $(map_state) == IsViewable ]] || fail "minimized with no window manager to restore it"
        echo "ok ($mode): minimize leaves the window on a bare X server"
    else
        [[ $(map_state) == IsUnMapped ]] || fail "not minimized: $(map_state)"
        echo "ok ($mode): minimized"
        xdotool windowmap "$window"
        sleep 0.7
    fi

    click_caption_button 1
    local status=0
    for _ in $(seq 100); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    wait "$program_pid" || status=$?
    program_pid=""
    ((status == 0)) || fail "closed by its close button, the program ended with status $status"
    echo "ok ($mode): the close button ended the program"
}

run_cases bare

mode=NoSkin
for switch in -NoSkin /noskin; do
    start_program "$switch"
    [[ $(decorations) != 0x0 ]] || fail "$switch: the window has no frame of its own"
    stop_program
    echo "ok ($mode): $switch: the window system's frame"
done

if command -v openbox >/dev/null; then
    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    sleep 1
    run_cases openbox
    kill "$wm_pid"
    wait "$wm_pid" || true
    wm_pid=""
else
    echo "openbox is not installed (scripts/install-deps installs it): no window manager case"
fi

# A display of 8 bits per pixel: no skin.
mode="8 bits"
kill "$xvfb_pid"
wait "$xvfb_pid" || true
start_private_display 151 180 "$work/xvfb8.log" 8
export DISPLAY=$display
start_program
[[ $(decorations) != 0x0 ]] || fail "skinned on a display of 8 bits per pixel"
stop_program
echo "ok ($mode): the window system's frame"
