#!/usr/bin/env bash
# The standalone app on a JACK server with the dummy driver, under Xvfb:
# orvo_standalone_jack_tests (the window, in process), then the built app
# itself (standalone_app_session.sh), with a server of their own.
#
#   standalone_jack_test.sh TEST_BINARY APP
set -uo pipefail
binary="$1"
app="$2"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/../private_shm.sh"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="orvo-standalone-test-$$"

work=$(mktemp -d)
server=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        for _ in $(seq 20); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$work"
}
trap stop_server EXIT

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
server=$!

# Every JACK call is bounded: a server that stopped answering fails the test
# instead of hanging it.
started=""
for _ in $(seq 100); do
    if timeout 5 jack_lsp > /dev/null 2>&1; then started=1; break; fi
    sleep 0.1
done
if [ -z "$started" ]; then
    echo "standalone JACK test: the JACK server did not start"
    cat "$work/jackd.log"
    exit 1
fi

# The test binary's own JACK and X calls are bounded by these timeouts.
timeout -k 5 240 xvfb-run -a -s "-screen 0 1280x1024x24" "$binary"
status=$?
if [ $status -eq 0 ]; then
    mkdir "$work/home"
    timeout -k 5 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$here/standalone_app_session.sh" "$app" "$work/home"
    status=$?
fi
if [ $status -ne 0 ]; then
    echo "--- jackd"
    tail -n 20 "$work/jackd.log"
fi
exit $status
