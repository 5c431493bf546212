#!/usr/bin/env bash
# The built app as a user starts it, on the display and JACK server that
# standalone_jack_test.sh provides: it comes up on JACK with its audio
# outputs and MIDI port and reads its drum kit; the space bar typed into its
# page (clicked first, as a user does) rolls and stops the JACK transport (it
# is set to follow it) and its notes reach a JACK MIDI monitor connected to
# its port; a SIGTERM quits it cleanly, saving its settings; started again,
# it connects its MIDI port where it was.
#
#   standalone_app_session.sh APP HOME_FOLDER
set -uo pipefail
app="$1"
export HOME="$2"

settings="$HOME/.config/Orvo Vuded.settings"
mkdir -p "$HOME/.config"
cat > "$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="syncToJackTransport" val="1"/>
  <VALUE name="soundRoute" val="both"/>
</PROPERTIES>
XML

pid=""
monitor=""
# A failure says what the app and the server showed.
fail() {
    echo "standalone app: $*"
    echo "--- the app's output"; tail -n 20 "$HOME/app.log"
    echo "--- JACK ports"; timeout 5 jack_lsp -c 2>&1 | head -n 30
    exit 1
}
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null; sleep 0.5; kill -9 "$pid" 2>/dev/null; }; [ -n "$monitor" ] && kill "$monitor" 2>/dev/null' EXIT

wait_for() {   # wait_for SECONDS COMMAND...: until the command succeeds
    local limit=$(( $1 * 10 )); shift
    for _ in $(seq "$limit"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}
# The JACK transport's state, read by a client of its own; bounded.
transport_state() { timeout -k 1 3 jack_showtime 2>/dev/null | head -n 1 | sed -n 's/.*state: \([A-Za-z]*\).*/\1/p'; }
transport_is() { [ "$(transport_state)" = "$1" ]; }
has_port() { timeout 5 jack_lsp | grep -qx "$1"; }
connected() { timeout 5 jack_lsp -c "Orvo Vuded:midi_out" | grep -qx "   orvo-monitor:input"; }
app_said() { grep -q "$1" "$HOME/app.log"; }

# start_app: launches the app and waits until it says where it plays (it
# prints one line once its device is open, before its window comes up).
start_app() {
    started=$(date +%s%N)
    "$app" > "$HOME/app.log" 2>&1 &
    pid=$!
    wait_for 60 app_said "^Orvo Vuded: on \|^Orvo Vuded: no audio device" || fail "the app said nothing about its audio in 60 s"
    app_said '^Orvo Vuded: on JACK as "Orvo Vuded"' || fail "the app is not on JACK as \"Orvo Vuded\""
    has_port "Orvo Vuded:out_1" && has_port "Orvo Vuded:midi_out" || fail "the app's JACK ports are missing"
    wait_for 30 app_said "^Orvo Vuded: drum kit\|^Orvo Vuded: no drum kit" || fail "the app said nothing about its drum kit"
    kit_ms=$(( ($(date +%s%N) - started) / 1000000 ))
}

quit_app() {
    kill -TERM "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not quit the app"
    wait "$pid"
    local status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "quit with status $status"
}

# A JACK MIDI monitor, as a soft synth would listen.
jack_midi_dump orvo-monitor > "$HOME/monitor.log" 2>&1 &
monitor=$!
wait_for 30 has_port "orvo-monitor:input" || fail "the MIDI monitor did not start"

start_app
echo "standalone app: on JACK with its drum kit $kit_ms ms after launch ($(grep -o 'drum kit .*' "$HOME/app.log" | head -n 1))"
app_said "^Orvo Vuded: drum kit" || fail "no drum kit"
timeout 5 jack_connect "Orvo Vuded:midi_out" "orvo-monitor:input" || fail "the MIDI port does not connect"

wait_for 60 sh -c 'xdotool search --name "^Orvo Vuded$" | grep -q .' || fail "no window"
window=$(xdotool search --name "^Orvo Vuded$" | head -n 1)

# The page's background, just below the transport bar (44 pixels high): the
# page's own X window takes the keyboard focus.
sized() { xdotool getwindowgeometry "$window" | grep -q 'Geometry: 832x829'; }
page_has_focus() { [ "$(xdotool getwindowfocus)" != "$window" ]; }
wait_for 60 sized || fail "the window is not the bar above the page"
xdotool mousemove --sync --window "$window" 6 50 click 1
wait_for 10 page_has_focus || fail "the page does not take the focus"

notes() { grep -c ' 99 ' "$HOME/monitor.log"; }
transport_is Stopped || fail "the JACK transport rolls before play"
[ "$(notes)" -eq 0 ] || fail "notes on the MIDI port before play"
xdotool key space
wait_for 10 transport_is Rolling || fail "space did not roll the JACK transport"
wait_for 20 sh -c "[ \$(grep -c ' 99 ' '$HOME/monitor.log') -ge 8 ]" || fail "no notes reached the MIDI monitor"
xdotool key space
wait_for 10 transport_is Stopped || fail "space did not stop the JACK transport"

quit_app
grep -q 'name="filterState"' "$settings" || fail "the pattern was not saved at quit"
grep -q 'name="audioSetup"\|name="tempo"' "$settings" || fail "the settings were not saved at quit"
grep -q 'orvo-monitor:input' "$settings" || fail "the MIDI port's connection was not saved"
echo "standalone app: space rolled and stopped the JACK transport, $(notes) notes reached a JACK MIDI monitor, quit cleanly on SIGTERM"

start_app
wait_for 20 connected || fail "started again, the app did not connect its MIDI port to the monitor"
quit_app
echo "standalone app: started again, its MIDI port went to the monitor as before"
