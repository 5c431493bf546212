# Sourced by the tests that run a host on a JACK server of their own with the
# dummy driver: the private /dev/shm, bounded JACK calls, the processes the test
# started and their stop, the server's start, and the report of a failed check
# with the tail of every log of the session's work folder ($work).
source "$(dirname "${BASH_SOURCE[0]}")/private_shm.sh"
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
stop_all() {   # every process the test started, asked first, then made to stop
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    sleep 0.5
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

problem=""
report() { problem="$*"; for f in "$work"/*.log; do echo "--- $f"; tail -n 20 "$f"; done; }

# start_jack NAME: a dummy server at 48 kHz in cycles of 1024, the default for
# every JACK client the test starts after it, answering before this returns.
# Its log is jackd.log in the work folder. Sets problem when it does not start.
start_jack() {
    export JACK_DEFAULT_SERVER="$1"
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
    pids+=($!)
    wait_for 10 jack jack_lsp || { report "the JACK server did not start"; return 1; }
}

# The dummy driver keeps time with a sleeping thread: on a loaded machine a
# cycle can miss its deadline, and the server then drops what a client would
# have read in it. A session whose server reported such a cycle proves nothing
# either way and may be run again.
jack_lost_cycles() { grep -q "Process error" "$work/jackd.log" 2>/dev/null; }
