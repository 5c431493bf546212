#!/usr/bin/env bash
# Validates an LV2 bundle's data against the LV2 specification as Debian
# installs it: every Turtle file parses (sordi), and lv2_validate
# (sord_validate with the LV2 vocabularies) finds no error other than the
# known ones below, which come from fixed text in the framework's (JUCE
# 7.0.5) generated files that the project cannot change.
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

LV2=http://lv2plug.in/ns
known=0
unknown=()
while IFS=$'\t' read -r message subject predicate object; do
    case "${message}|${subject}|${predicate}|${object}" in
        # The framework describes its boolean and choice parameters (lv2:Parameter,
        # not ports) with the port properties lv2:toggled and lv2:enumeration,
        # from which hosts learn to draw a switch or a menu.
        "Subject not in domain <${LV2}/lv2core#Port>|${uri}:"*"|${LV2}/lv2core#portProperty|${LV2}/lv2core#toggled" | \
        "Subject not in domain <${LV2}/lv2core#Port>|${uri}:"*"|${LV2}/lv2core#portProperty|${LV2}/lv2core#enumeration") ;;
        # The framework gives the plug-in a maintainer and a release but does not
        # type it doap:Project, their domain.
        "Subject not in domain <http://usefulinc.com/ns/doap#Project>|${uri}|http://usefulinc.com/ns/doap#maintainer|"* | \
        "Subject not in domain <http://usefulinc.com/ns/doap#Project>|${uri}|http://usefulinc.com/ns/doap#release|"*) ;;
        # The framework's UI description lists ui:noUserResize (a feature) as
        # extension data and opts:interface (extension data) as an optional feature.
        "Object not in range <${LV2}/lv2core#ExtensionData>|${uri}:UI|${LV2}/lv2core#extensionData|${LV2}/extensions/ui#noUserResize" | \
        "Object not in range <${LV2}/lv2core#Feature>|${uri}:UI|${LV2}/lv2core#optionalFeature|${LV2}/ext/options#interface") ;;
        # The framework writes a preset for each program (the framework asks for
        # at least one; there is one, unnamed) whose state holds the program's
        # index under the key <URI:Program>, which it defines nowhere.
        "Use of undefined property|"*"|${uri}:Program|"* | \
        "Property <${uri}:Program> has no label|"*"|${uri}:Program|"*) ;;
        *) unknown+=("${message} | ${subject} | ${predicate} | ${object}"); continue ;;
    esac
    known=$((known + 1))
done < "${work}/errors.tsv"

if [ ${#unknown[@]} -gt 0 ]; then
    echo "lv2 validation: ${#unknown[@]} errors that are not the framework's known ones:"
    printf '  %s\n' "${unknown[@]}"
    exit 1
fi
echo "lv2 validation: ${bundle}: ${summary}; all ${known} from the framework's generated text"
