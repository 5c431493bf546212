#!/usr/bin/env bash
# The standalone app on a JACK server with the dummy driver, under Xvfb:
# orvo_standalone_jack_tests (the window, in process), then the built app
# itself (standalone_app_session.sh). Each gets a server of its own, started
# fresh, so that nothing one left behind (a client, the transport's state)
# meets the other.
#
#   standalone_jack_test.sh TEST_BINARY APP
set -uo pipefail
binary="$1"
app="$2"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/../support/private_shm.sh"
export JACK_NO_AUDIO_RESERVATION=1

work=$(mktemp -d)
server=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$server" 2>/dev/null
        wait "$server" 2>/dev/null
        server=""
    fi
}
trap 'stop_server; rm -rf "$work"' EXIT

# start_server NAME: a dummy server at 48 kHz in cycles of 1024, answering
# before this returns. Synchronous (-S): each cycle waits for every client,
# so a machine too busy to keep time slows the clock instead of dropping a
# client's cycle (an xrun), which would lose what the test listens for.
# Every JACK call is bounded: a server that stopped answering fails the test
# instead of hanging it.
start_server() {
    export JACK_DEFAULT_SERVER="orvo-standalone-test-$$-$1"
    jackd -n "$JACK_DEFAULT_SERVER" -S -t 5000 -d dummy -r 48000 -p 1024 > "$work/jackd-$1.log" 2>&1 &
    server=$!
    for _ in $(seq 100); do
        timeout 5 jack_lsp > /dev/null 2>&1 && return 0
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    echo "standalone JACK test: the JACK server did not start"
    cat "$work/jackd-$1.log"
    return 1
}

start_server window || exit 1
# The test binary's own JACK and X calls are bounded by these timeouts.
timeout -k 5 240 xvfb-run -a -s "-screen 0 1280x1024x24" "$binary"
status=$?
log="$work/jackd-window.log"
if [ $status -eq 0 ]; then
    stop_server
    start_server app || exit 1
    log="$work/jackd-app.log"
    mkdir "$work/home"
    timeout -k 5 180 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$here/standalone_app_session.sh" "$app" "$work/home"
    status=$?
fi
if [ $status -ne 0 ]; then
    echo "--- jackd"
    tail -n 20 "$log"
fi
exit $status
