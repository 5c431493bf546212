#!/usr/bin/env bash
# The built app as a user starts it, on the display and JACK server that
# standalone_jack_test.sh provides: it comes up on JACK, the space bar typed
# into its page (clicked first, as a user does) rolls and stops the JACK
# transport (it is set to follow it), and a SIGTERM quits it cleanly, saving
# its settings.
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
</PROPERTIES>
XML

# A failure says what the app and the server showed.
fail() {
    echo "standalone app: $*"
    echo "--- the app's output"; tail -n 20 "$HOME/app.log"
    echo "--- JACK ports"; timeout 5 jack_lsp 2>&1 | head -n 20
    exit 1
}
pid=""
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null; sleep 0.5; kill -9 "$pid" 2>/dev/null; }' EXIT

wait_for() {   # wait_for SECONDS COMMAND...: until the command succeeds
    local limit=$(( $1 * 10 )); shift
    for _ in $(seq "$limit"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}
# The JACK transport's state, read by a client of its own; bounded.
transport_state() { timeout -k 1 3 jack_showtime 2>/dev/null | head -n 1 | sed -n 's/.*state: \([A-Za-z]*\).*/\1/p'; }
transport_is() { [ "$(transport_state)" = "$1" ]; }

"$app" > "$HOME/app.log" 2>&1 &
pid=$!
wait_for 20 sh -c 'timeout 5 jack_lsp | grep -qx "Orvo Vuded:out_1"' || fail "no JACK ports after start"
wait_for 20 sh -c 'xdotool search --name "^Orvo Vuded$" | grep -q .' || fail "no window"
window=$(xdotool search --name "^Orvo Vuded$" | head -n 1)

# The page's background, just below the transport bar (44 pixels high): the
# page's own X window takes the keyboard focus.
sized() { xdotool getwindowgeometry "$window" | grep -q 'Geometry: 832x829'; }
page_has_focus() { [ "$(xdotool getwindowfocus)" != "$window" ]; }
wait_for 20 sized || fail "the window is not the bar above the page"
xdotool mousemove --sync --window "$window" 6 50 click 1
wait_for 10 page_has_focus || fail "the page does not take the focus"

transport_is Stopped || fail "the JACK transport rolls before play"
xdotool key space
wait_for 10 transport_is Rolling || fail "space did not roll the JACK transport"
xdotool key space
wait_for 10 transport_is Stopped || fail "space did not stop the JACK transport"

kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not quit the app"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "quit with status $status"
grep -q 'name="filterState"' "$settings" || fail "the pattern was not saved at quit"
grep -q 'name="audioSetup"\|name="tempo"' "$settings" || fail "the settings were not saved at quit"
echo "standalone app: started on JACK, space rolled and stopped the JACK transport, quit cleanly on SIGTERM"
