#!/usr/bin/env bash
# The LV2 plug-in in a real host: jalv on a JACK server with the dummy driver,
# the transport rolling, and the MIDI it sends recorded by jack_midi_dump.
set -uo pipefail
uri="$1"

source "$(dirname "$0")/../support/jack_session.sh"
# jalv quits at the end of its standard input, held open on descriptor 3.
trap 'exec 3>&-; stop_all; rm -rf "$work"' EXIT

# One session: start the server, the host and the recorder, roll two bars,
# stop, and check what was recorded. Sets problem when the check fails.
session() {
    problem=""
    rm -rf "$work"; work=$(mktemp -d)
    start_jack "orvo-test-$$-$1" || return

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

# A session whose server lost cycles is run again; a clean one must pass.
for attempt in 1 2 3; do
    session "$attempt"
    exec 3>&-
    stop_all
    [ -z "$problem" ] && exit 0
    if ! jack_lost_cycles; then
        echo "lv2 host test: $problem"
        exit 1
    fi
    echo "lv2 host test, attempt $attempt: $problem, but the server lost cycles; again"
done
echo "lv2 host test: $problem"
exit 1
