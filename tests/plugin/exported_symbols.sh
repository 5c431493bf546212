#!/usr/bin/env bash
# A plug-in binary exports its format's entry points and nothing else: any
# other exported name could bind to another plug-in's code of the same name
# in one host process.
#   exported_symbols.sh BINARY NAME...   (the names allowed, all of them expected)
set -uo pipefail
binary="$1"
shift
command -v nm > /dev/null || { echo "exported symbols: nm is missing (Debian binutils)"; exit 1; }
[ -f "${binary}" ] || { echo "exported symbols: no binary at ${binary}"; exit 1; }

exported=$(nm -D --defined-only --format=posix "${binary}" | awk '{ print $1 }' | sort -u)
allowed=$(printf '%s\n' "$@" | sort -u)

extra=$(comm -23 <(echo "${exported}") <(echo "${allowed}"))
missing=$(comm -13 <(echo "${exported}") <(echo "${allowed}"))
if [ -n "${extra}" ] || [ -n "${missing}" ]; then
    [ -z "${extra}" ] || { echo "exported symbols: $(basename "${binary}") exports $(echo "${extra}" | wc -l) names besides its entry points:"; echo "${extra}" | c++filt | sed 's/^/  /'; }
    [ -z "${missing}" ] || { echo "exported symbols: $(basename "${binary}") lacks entry points:"; echo "${missing}" | sed 's/^/  /'; }
    exit 1
fi
echo "exported symbols: $(basename "${binary}") exports exactly" $(echo "${allowed}")
