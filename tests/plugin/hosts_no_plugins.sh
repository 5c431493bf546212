#!/usr/bin/env bash
# A shipped binary carries no plug-in hosting: the framework's VST3 host
# (its class's type name, which any build of it leaves in the binary) is
# compiled only into the tests that load the plug-in as a host would.
#   hosts_no_plugins.sh BINARY...
set -uo pipefail
status=0
for binary in "$@"; do
    [ -f "${binary}" ] || { echo "plug-in hosting: no binary at ${binary}"; status=1; continue; }
    if grep -qa "N4juce16VST3PluginFormatE" "${binary}"; then
        echo "plug-in hosting: $(basename "${binary}") carries the framework's VST3 host"
        status=1
    fi
done
[ "${status}" -ne 0 ] || echo "plug-in hosting: none in" $(for b in "$@"; do basename "$b"; done)
exit "${status}"
