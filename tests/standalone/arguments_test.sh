#!/usr/bin/env bash
# The app started with arguments that are not UTF-8: one line on stderr and
# a failing exit, never a crash. It reads no arguments of its own, and the
# framework's decoding steps past the end of malformed ones.
#   arguments_test.sh APP
set -uo pipefail
app="$1"
fail() { echo "arguments test: $*"; exit 1; }

letters=$(printf 'a%.0s' $(seq 200))
for argument in $'\x80'"${letters}" $'\xc0'"${letters}" $'caf\xe9.state'; do
    err=$(timeout 60 "${app}" "${argument}" 2>&1 >/dev/null)
    status=$?
    [ "${status}" -eq 1 ] || fail "exit ${status} for an argument that is not UTF-8 (a crash is 134 or more): ${err}"
    [ "$(printf '%s\n' "${err}" | wc -l)" -eq 1 ] || fail "more than one line: ${err}"
    case "${err}" in *"is not valid UTF-8"*) ;; *) fail "no reason given: ${err}" ;; esac
done
echo "arguments test: refused with one line each"
