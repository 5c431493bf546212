#!/usr/bin/env bash
# Both plug-ins in Ardour itself, headless (ardour7-lua) on a JACK server with
# the dummy driver: a MIDI track with the plug-in plays from the session start,
# and the MIDI it sends is recorded by jack_midi_dump. Checks that the first
# downbeat sounds once (each note once per step, no doubled hit a few hundred
# samples later), that the steps keep time (the four-on-the-floor kick, switched
# on through Ardour's control, on every beat), and that lanes in Play reach
# the plug-in (the kick's voice and the four-on-the-floor switched off by
# automation leave no kick). LV2-CONTROLS runs ardour_lv2_controls.lua
# instead: the LV2's controls as Ardour's lanes read them. LV2-REOPEN and
# VST3-REOPEN run ardour_reopen.lua twice: the pattern a session played after
# GEN, with Swing and Length changed, is played note for note by the reopened
# session, and (LV2) by the user's preset chosen after another GEN. Skips
# itself, saying so, where Ardour is not installed.
#   ardour_headless_test.sh LV2 LV2_BUNDLE_DIR LV2_URI
#   ardour_headless_test.sh LV2-CONTROLS LV2_BUNDLE_DIR LV2_URI
#   ardour_headless_test.sh LV2-REOPEN LV2_BUNDLE_DIR LV2_URI
#   ardour_headless_test.sh VST3 LV2_BUNDLE_DIR VST3_BUNDLE
#   ardour_headless_test.sh VST3-REOPEN LV2_BUNDLE_DIR VST3_BUNDLE
set -uo pipefail
format="$1"; lv2_dir="$2"; vst3_bundle="${3:-}"; uri="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"

command -v ardour7-lua > /dev/null || { echo "ardour headless test: skipped, ardour7-lua is not installed"; exit 77; }
scanner=/usr/lib/ardour7/ardour-vst3-scanner

source "$here/../support/jack_session.sh"

# What the recording shows, as "time pitch" per note-on, with the time in
# samples from the first note-on.
note_ons() {
    awk '/note on/ { t = $1; sub(":", "", t); p = $(NF - 2); sub(",", "", p); print t, p }' "$1" |
        awk 'NR == 1 { t0 = $1 } { print $1 - t0, $2 }'
}

# The plays in a recording, split at the silences between them: "play time
# pitch velocity" per note-on, the time in samples from the play's first note.
plays() {
    awk '/note on/ { t = $1; sub(":", "", t); p = $(NF - 2); sub(",", "", p); print t, p, $NF }' "$1" |
        awk 'NR > 1 && $1 - last > 120000 { play++ } NR == 1 || $1 - last > 120000 { t0 = $1 }
             { last = $1; print play + 0, $1 - t0, $2, $3 }'
}

# A session's first run and its reopening, each recorded from the start.
reopen_session() {   # reopen_session LV2|VST3 PLUGIN
    local run
    for run in 0 1; do
        jack_midi_dump -a > "$work/midi-$run.txt" 2> "$work/dump-$run.log" &
        local dump=$!
        pids+=($dump)
        wait_for 10 sh -c 'timeout 5 jack_lsp | grep -qx midi-monitor:input' || { report "jack_midi_dump did not start"; return; }
        LV2_PATH="$lv2_dir" ORVO_PLUGIN="$2" ORVO_TYPE="$1" ORVO_SESSION="$work/session" ORVO_REOPEN=$run \
            timeout 150 ardour7-lua "$here/ardour_reopen.lua" > "$work/ardour.log" 2>&1
        grep -q "^session: done" "$work/ardour.log" ||
            { report "$1: $(grep "^session: " "$work/ardour.log" | tail -n 1 || echo "the Ardour session did not run to its end")"; return; }
        sleep 0.5
        kill "$dump"; wait "$dump" 2>/dev/null
    done

    # The first two seconds of each play: the first, then (LV2) a newer
    # pattern and the preset chosen, then the reopened session's.
    plays "$work/midi-0.txt" | awk '$2 < 96000' > "$work/first.txt"
    plays "$work/midi-1.txt" | awk '$2 < 96000' > "$work/reopened.txt"
    local expected=1 notes
    [ "$1" = LV2 ] && expected=3
    notes=$(awk '$1 == 0' "$work/first.txt" | wc -l)
    echo "ardour headless test, $1 reopened: $notes note-ons in the first two seconds, $(awk '{ print $1 }' "$work/first.txt" | sort -u | wc -l) plays before saving"
    if [ "$notes" -lt 4 ]; then report "$1: too few notes in the first play"
    elif [ "$(awk '{ print $1 }' "$work/first.txt" | sort -u | wc -l)" -ne "$expected" ]; then report "$1: not $expected plays before saving"
    elif ! diff <(awk '$1 == 0 { print $2, $3, $4 }' "$work/first.txt") <(awk '$1 == 0 { print $2, $3, $4 }' "$work/reopened.txt") > "$work/reopen.diff"; then
        report "$1: the reopened session plays other notes: $(head -n 4 "$work/reopen.diff" | tr '\n' ' ')"
    elif [ "$1" = LV2 ] && diff -q <(awk '$1 == 0 { print $2, $3, $4 }' "$work/first.txt") <(awk '$1 == 1 { print $2, $3, $4 }' "$work/first.txt") > /dev/null; then
        report "$1: GEN after saving the preset played the same pattern"
    elif [ "$1" = LV2 ] && ! diff <(awk '$1 == 0 { print $2, $3, $4 }' "$work/first.txt") <(awk '$1 == 2 { print $2, $3, $4 }' "$work/first.txt") > "$work/preset.diff"; then
        report "$1: the preset chosen plays other notes: $(head -n 4 "$work/preset.diff" | tr '\n' ' ')"
    fi
}

# One session of one format: sets problem when a check fails.
session() {   # session FORMAT ATTEMPT
    problem=""
    rm -rf "$work"; work=$(mktemp -d)
    # Ardour keeps its settings and its list of VST3 plug-ins under HOME.
    export HOME="$work/home"
    mkdir -p "$HOME/.vst3"
    start_jack "orvo-ardour-$$-$2" || return

    local plugin="$uri"
    if [ "$1" = VST3 ] || [ "$1" = VST3-REOPEN ]; then
        plugin="Orvo Vuded"
        ln -s "$vst3_bundle" "$HOME/.vst3/OrvoVuded.vst3"
        LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" -q -f "$HOME/.vst3/OrvoVuded.vst3" > "$work/scan.log" 2>&1 ||
            { report "Ardour's VST3 scanner did not take the plug-in"; return; }
    fi

    if [ "$1" = LV2-CONTROLS ]; then
        # Two runs: the second reopens the session the first saved.
        local run
        for run in 0 1; do
            LV2_PATH="$lv2_dir" ORVO_PLUGIN="$uri" ORVO_SESSION="$work/session" ORVO_REOPEN=$run \
                timeout 120 ardour7-lua "$here/ardour_lv2_controls.lua" > "$work/ardour.log" 2>&1
            grep "^session: " "$work/ardour.log" | grep -v "^session: done$"
            grep -q "^session: done" "$work/ardour.log" ||
                { report "$1: $(grep "^session: " "$work/ardour.log" | tail -n 1 || echo "the Ardour session did not run to its end")"; return; }
        done
        return
    fi

    if [ "$1" = LV2-REOPEN ] || [ "$1" = VST3-REOPEN ]; then
        reopen_session "${1%-REOPEN}" "$plugin"
        return
    fi

    jack_midi_dump -a > "$work/midi.txt" 2> "$work/dump.log" &
    pids+=($!)
    wait_for 10 sh -c 'timeout 5 jack_lsp | grep -qx midi-monitor:input' || { report "jack_midi_dump did not start"; return; }

    LV2_PATH="$lv2_dir" ORVO_PLUGIN="$plugin" ORVO_TYPE="$1" ORVO_SESSION="$work/session" \
        timeout 120 ardour7-lua "$here/ardour_session.lua" > "$work/ardour.log" 2>&1
    grep -q "^session: done" "$work/ardour.log" || { report "$1: the Ardour session did not run to its end"; return; }
    sleep 0.5

    # The two plays are split at the silence between them.
    note_ons "$work/midi.txt" | awk '
        NR > 1 && $1 - last > 120000 { part = 2 }
        { last = $1; print (part ? part : 1), $1, $2 }' > "$work/notes.txt"
    local first second doubled
    first=$(awk '$1 == 1' "$work/notes.txt" | wc -l)
    second=$(awk '$1 == 2' "$work/notes.txt" | wc -l)
    # A step lasts 6,000 samples at 120 BPM: the same note twice within half a
    # step is one hit played twice.
    doubled=$(awk '$1 == 1 { if (($3 in seen) && $2 - seen[$3] < 3000) print $3 " at " $2; seen[$3] = $2 }' "$work/notes.txt")
    echo "ardour headless test, $1: $first note-ons in the first play, $second in the second"
    if [ "$first" -lt 4 ] || [ "$second" -lt 1 ]; then report "$1: too few notes while the transport rolled"
    # 24,000 samples to a beat: the kicks on the first four beats, each once.
    elif [ "$(awk '$1 == 1 && $3 == 36 && ($2 == 0 || $2 == 24000 || $2 == 48000 || $2 == 72000)' "$work/notes.txt" | wc -l)" -ne 4 ]; then
        report "$1: the kicks of the first four beats are not each there once, on the beat: $(awk '$1 == 1 && $3 == 36' "$work/notes.txt" | tr '\n' ' ')"
    elif [ -n "$doubled" ]; then report "$1: a note sounded twice within a step: $doubled"
    elif grep -q "spurious note off" "$work/ardour.log"; then report "$1: Ardour saw a note-off without its note-on"
    elif awk '$1 == 2 && $3 == 36' "$work/notes.txt" | grep -q .; then report "$1: a kick played while lanes in Play had switched it off"
    fi
}

# The dummy driver keeps time with a sleeping thread: on a loaded machine a
# cycle can miss its deadline and the recorder loses what it would have read
# in it, or the server gives up and closes under Ardour. A session whose server
# reported such a cycle or went away proves nothing either way and is run
# again; a clean one must pass.
for attempt in 1 2 3; do
    session "$format" "$attempt"
    stop_all
    [ -z "$problem" ] && exit 0
    if ! jack_lost_cycles && ! grep -q "JACK server has been closed" "$work/ardour.log" 2>/dev/null; then
        echo "ardour headless test: $problem"
        exit 1
    fi
    echo "ardour headless test, attempt $attempt: $problem, but the server lost cycles or closed; again"
done
echo "ardour headless test: $problem"
exit 1
