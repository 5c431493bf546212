#!/usr/bin/env bash
# Removes what scripts/install.sh (and so scripts/setup.sh) installed under
# $HOME: the VST3 and LV2 bundles, the standalone app and its link, the
# command-line tools, and the folders the install created, when they are
# empty. Leaves everything else alone: other plug-ins, the settings that the
# plug-in keeps for the user, and patterns written by the tools. Says nothing
# when there is nothing to remove.
set -euo pipefail

prefix="${HOME}/.local"
lib="${prefix}/lib/orvo-vuded"
created_list="${lib}/created-folders"

removed=()
remove() {
    if [ -e "$1" ] || [ -L "$1" ]; then
        rm -rf -- "$1"
        removed+=("$1")
    fi
}

remove "${HOME}/.vst3/OrvoVuded.vst3"
remove "${HOME}/.lv2/OrvoVuded.lv2"
remove "${lib}/Standalone"
# The link only when it is ours: a program of the same name stays.
link="${prefix}/bin/OrvoVuded"
if [ -L "${link}" ] && [ "$(readlink "${link}")" = "${lib}/Standalone/OrvoVuded" ]; then
    remove "${link}"
fi
remove "${prefix}/bin/orvo-vuded"
remove "${prefix}/bin/orvo-train"

# Deepest first; a folder that holds anything else stays.
if [ -f "${created_list}" ]; then
    mapfile -t created < "${created_list}"
    rm -f -- "${created_list}"
    for (( i = ${#created[@]} - 1; i >= 0; i-- )); do
        dir="${created[i]}"
        case "${dir}" in "${HOME}"/*) ;; *) continue ;; esac
        [ -d "${dir}" ] && rmdir -- "${dir}" 2>/dev/null && removed+=("${dir}")
    done
fi
[ -d "${lib}" ] && rmdir -- "${lib}" 2>/dev/null && removed+=("${lib}")

for path in "${removed[@]}"; do
    echo "removed ${path}"
done
