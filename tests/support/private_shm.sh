# Sourced first thing by the tests that start a JACK server. JACK keeps its
# servers in /dev/shm, where a killed server can leave a stale entry behind:
# this runs the sourcing script again in a private /dev/shm where possible, so
# the test neither meets nor disturbs any other JACK server on the machine.
if [ -z "${ORVO_PRIVATE_SHM:-}" ]; then
    for ns in "unshare --mount" "unshare --user --map-root-user --mount"; do
        if $ns true 2>/dev/null; then
            exec env ORVO_PRIVATE_SHM=1 $ns bash -c 'mount -t tmpfs tmpfs /dev/shm && exec bash "$0" "$@"' "$0" "$@"
        fi
    done
fi
