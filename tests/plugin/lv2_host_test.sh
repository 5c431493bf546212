#!/usr/bin/env bash
# The LV2 plug-in in a real host: jalv on a JACK server with the dummy driver,
# the transport rolling, and the MIDI it sends recorded by jack_midi_dump.
set -uo pipefail
uri="$1"

source "$(dirname "$0")/../support/private_shm.sh"
export JACK_NO_AUDIO_RESERVATION=1

# A JACK client can block for good on a server that stopped answering: every
# call is bounded, so the test fails instead of hanging.
jack() { timeout 5 "$@"; }

wait_for() {   # wait_for SECONDS COMMAND...: until the command succeeds
    local limit=$(( $1 * 10 )); shift
    for _ in $(seq "$limit"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

work=""
pids=()
stop_all() {
    exec 3>&- 2>/dev/null
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    sleep 0.5
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

problem=""
report() { problem="$*"; for f in "$work"/*.log; do echo "--- $f"; tail -n 20 "$f"; done; }

# One session: start the server, the host and the recorder, roll two bars,
# stop, and check what was recorded. Sets problem when the check fails.
session() {
    problem=""
    rm -rf "$work"; work=$(mktemp -d)
    export JACK_DEFAULT_SERVER="orvo-test-$$-$1"

    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
    pids+=($!)
    wait_for 10 jack jack_lsp || { report "the JACK server did not start"; return; }

    # jalv reads commands from its standard input and quits at its end: keep it open.
    mkfifo "$work/jalv.in"
    jalv -n orvo "$uri" < "$work/jalv.in" > "$work/jalv.log" 2>&1 &
    pids+=($!)
    exec 3> "$work/jalv.in"
    wait_for 20 sh -c 'timeout 5 jack_lsp | grep -qx orvo:out' || { report "jalv did not load $uri"; return; }

    jack_midi_dump > "$work/midi.txt" 2> "$work/dump.log" &
    pids+=($!)
    wait_for 10 sh -c 'timeout 5 jack_lsp | grep -qx midi-monitor:input' || { report "jack_midi_dump did not start"; return; }
    jack jack_connect orvo:out midi-monitor:input || { report "cannot connect the plug-in's MIDI output"; return; }

    (echo locate 0; echo play; sleep 0.5) | jack jack_transport > /dev/null 2>&1
    sleep 4   # two bars at 120 BPM, and some
    (echo stop; sleep 0.5) | jack jack_transport > /dev/null 2>&1
    sleep 0.5

    local ons offs others
    ons=$(grep -c "note on  (channel  9)" "$work/midi.txt")
    offs=$(grep -c "note off (channel  9)" "$work/midi.txt")
    others=$(grep -v "channel  9" "$work/midi.txt" | grep -c "note")
    echo "lv2 host test: $ons note-ons and $offs note-offs on channel 10, $others elsewhere"
    if [ "$ons" -lt 8 ]; then report "too few notes while the transport rolled"
    elif [ "$others" -ne 0 ]; then report "notes outside channel 10"
    # Every note-on that was sent has its note-off, the last ones sent by the stop.
    elif [ "$offs" -lt "$ons" ]; then report "notes left hanging"
    fi
}

# The dummy driver keeps time with a sleeping thread: on a loaded machine a
# cycle can miss its deadline, and the server then drops what the recorder
# would have read in it. A session whose server reported such a cycle proves
# nothing either way and is run again; a clean one must pass.
for attempt in 1 2 3; do
    session "$attempt"
    stop_all
    [ -z "$problem" ] && exit 0
    if ! grep -q "Process error" "$work/jackd.log"; then
        echo "lv2 host test: $problem"
        exit 1
    fi
    echo "lv2 host test, attempt $attempt: $problem, but the server lost cycles; again"
done
echo "lv2 host test: $problem"
exit 1
