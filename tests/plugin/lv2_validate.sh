#!/usr/bin/env bash
# Validates an LV2 bundle's data against the LV2 specification as Debian
# installs it: every Turtle file parses (sordi), the bounds and scale points
# are as hosts read them best (decimal bounds, scale points over the
# parameter's own range, a licence), and lv2_validate (sord_validate with the
# LV2 vocabularies) finds no error at all.
#   lv2_validate.sh BUNDLE_DIR PLUGIN_URI
set -uo pipefail
bundle="$(cd "$1" && pwd)"
uri="$2"

for tool in lv2_validate sord_validate sordi; do
    command -v "${tool}" > /dev/null || { echo "lv2 validation: ${tool} is missing (Debian lv2-dev, sordi)"; exit 1; }
done

ttl_files=("${bundle}"/*.ttl)
[ -e "${ttl_files[0]}" ] || { echo "lv2 validation: no Turtle files in ${bundle}"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

# Each file parses on its own, relative references resolved against its own place.
for f in "${ttl_files[@]}"; do
    if ! sordi -o ntriples "file://${f}" > "${work}/$(basename "${f}").nt" 2> "${work}/sordi.log"; then
        echo "lv2 validation: $(basename "${f}") does not parse:"
        cat "${work}/sordi.log"
        exit 1
    fi
done

# The maker's homepage and address are real URIs, not references to the data file itself.
for property in homepage mbox; do
    value=$(grep -h "<http://xmlns.com/foaf/0.1/${property}>" "${work}"/*.nt | awk '{ print $3 }')
    case "${value}" in
        "<file:"* | "") echo "lv2 validation: the maintainer's ${property} is ${value:-missing}"; exit 1 ;;
    esac
done

LV2=http://lv2plug.in/ns
RDF_VALUE="<http://www.w3.org/1999/02/22-rdf-syntax-ns#value>"

# Bounds, defaults and scale points are decimals, never integer literals:
# hosts read a control's values as floats.
integers=$(grep -hE "<${LV2}/lv2core#(default|minimum|maximum)> |${RDF_VALUE} " "${work}"/*.nt | grep '#integer>')
[ -z "${integers}" ] || { echo "lv2 validation: $(echo "${integers}" | wc -l) integer literals where decimals belong, among them:"; echo "${integers}" | head -n 5; exit 1; }

# A parameter's scale points run from its minimum to its maximum, in its own values.
for nt in "${work}"/*.nt; do
    awk -v lv2="${LV2}" -v value="${RDF_VALUE}" '
        function number(literal) { sub(/^"/, "", literal); sub(/".*$/, "", literal); return literal + 0 }
        $2 == "<" lv2 "/lv2core#minimum>" { minimum[$1] = number($3) }
        $2 == "<" lv2 "/lv2core#maximum>" { maximum[$1] = number($3) }
        $2 == "<" lv2 "/lv2core#scalePoint>" { owner[$3] = $1 }
        $2 == value { pointValue[$1] = number($3) }
        END {
            for (point in owner) {
                p = owner[point]; v = pointValue[point]
                if (!(p in lowest) || v < lowest[p]) lowest[p] = v
                if (!(p in highest) || v > highest[p]) highest[p] = v
            }
            for (p in lowest)
                if (lowest[p] != minimum[p] || highest[p] != maximum[p]) {
                    print "lv2 validation: " p "\x27s scale points run from " lowest[p] " to " highest[p] ", its range from " minimum[p] " to " maximum[p]
                    bad = 1
                }
            exit bad
        }' "${nt}" || exit 1
done

grep -qh "^<${uri}> <http://usefulinc.com/ns/doap#license> <" "${work}"/*.nt || { echo "lv2 validation: the plug-in names no licence"; exit 1; }

lv2_validate "${ttl_files[@]}" > "${work}/validate.log" 2>&1
summary=$(grep -E "^Found [0-9]+ errors? among [0-9]+ files" "${work}/validate.log")
[ -n "${summary}" ] || { echo "lv2 validation: lv2_validate gave no summary"; cat "${work}/validate.log"; exit 1; }

# One line per error: message, then subject, predicate and object.
awk '
    function flush() { if (message != "") print message "\t" fields[n - 2] "\t" fields[n - 1] "\t" fields[n]; message = ""; n = 0 }
    /^error: / { flush(); message = substr($0, 8); next }
    message != "" && /^( .*)?$/ { gsub(/^ +| +$/, ""); if ($0 != "") fields[++n] = $0; next }
    { flush() }
    END { flush() }' "${work}/validate.log" > "${work}/errors.tsv"

found=$(echo "${summary}" | awk '{ print $2 }')
[ "$(wc -l < "${work}/errors.tsv")" -eq "${found}" ] || { echo "lv2 validation: read fewer errors than lv2_validate found"; cat "${work}/validate.log"; exit 1; }

if [ -s "${work}/errors.tsv" ]; then
    echo "lv2 validation: ${found} errors:"
    sed 's/\t/ | /g; s/^/  /' "${work}/errors.tsv"
    exit 1
fi
echo "lv2 validation: ${bundle}: ${summary}"
