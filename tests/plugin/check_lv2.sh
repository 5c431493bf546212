#!/usr/bin/env bash
# Asks lilv what it sees of the LV2 bundle: it must be listed, be an
# instrument, have an atom MIDI input and output, a control input for each of
# the 181 parameters, in their order, and its window as an X11 UI.
set -euo pipefail
uri="$1"
command -v lv2info >/dev/null || { echo "lv2info is missing (Debian lilv-utils)"; exit 1; }
lv2ls | grep -qx "$uri" || { echo "lilv does not list $uri"; exit 1; }
info=$(lv2info "$uri")
ttl_dir="$LV2_PATH"
grep -q "a lv2:InstrumentPlugin" "$ttl_dir"/OrvoVuded.lv2/dsp.ttl || { echo "not an instrument"; exit 1; }
echo "$info" | grep -q "Name:              Orvo Vuded" || { echo "wrong name"; exit 1; }
# lilv prints a port's classes in no fixed order: gather them per port.
ports=$(echo "$info" | awk '
    function flush() { if (seen) print (atom ? "atom" : "-") " " dir; seen=0; atom=0; dir="-" }
    /^[[:space:]]*Port [0-9]+:/ { flush(); seen=1; next }
    seen && /atom#AtomPort/ { atom=1 }
    seen && /lv2core#InputPort/ { dir="in" }
    seen && /lv2core#OutputPort/ { dir="out" }
    END { flush() }')
echo "$ports" | grep -qx "atom in" || { echo "no atom input port"; echo "$info"; exit 1; }
echo "$ports" | grep -qx "atom out" || { echo "no atom output port"; echo "$info"; exit 1; }
[ "$(grep -c 'midi:MidiEvent' "$ttl_dir"/OrvoVuded.lv2/dsp.ttl)" -ge 2 ] || { echo "ports do not carry MIDI"; exit 1; }
# The parameters as control inputs: as many as there are, the first and the
# last where the parameter table has them, switches toggled, menus enumerated.
# The host's own switches (free-wheeling, enabled) come first, where the
# earlier builds had them, and are no parameters.
host_controls=$(echo "$info" | awk '
    function flush() { if (seen && control && input) print index_ " " symbol; seen=0; control=0; input=0 }
    /^[[:space:]]*Port [0-9]+:/ { flush(); seen=1; index_=$2; sub(":", "", index_); next }
    seen && /lv2core#ControlPort/ { control=1 }
    seen && /lv2core#InputPort/ { input=1 }
    seen && /Symbol:/ { symbol=$2 }
    END { flush() }')
echo "$host_controls" | grep -qx "3 freeWheeling" || { echo "no free-wheeling switch at port 3"; exit 1; }
echo "$host_controls" | grep -qx "4 enabled" || { echo "no enabled switch at port 4"; exit 1; }
controls=$(echo "$host_controls" | grep -vx "3 freeWheeling\|4 enabled" || true)
[ "$(echo "$controls" | wc -l)" -eq 181 ] || { echo "$(echo "$controls" | wc -l) control inputs, not one per parameter"; exit 1; }
echo "$controls" | head -n 1 | grep -qx "5 model" || { echo "the first control is not the model: $(echo "$controls" | head -n 1)"; exit 1; }
echo "$controls" | tail -n 1 | grep -qx "185 feel" || { echo "the last control is not the feel: $(echo "$controls" | tail -n 1)"; exit 1; }
port_block() { echo "$info" | awk -v s="$1" '/^[[:space:]]*Port [0-9]+:/ { if (found) exit; block="" } { block = block $0 "\n" } /Symbol:/ && $2 == s { found=1 } END { printf "%s", block }'; }
port_block fourfloor | grep -q "lv2core#toggled" || { echo "the switch fourfloor is not toggled"; exit 1; }
port_block model | grep -q "lv2core#enumeration" || { echo "the model menu is not an enumeration"; exit 1; }
echo "$info" | grep -q "extensions/ui#X11UI" || { echo "no X11 UI"; echo "$info" | grep -A3 UI; exit 1; }
echo "lv2 bundle ok: $uri, 181 controls"
