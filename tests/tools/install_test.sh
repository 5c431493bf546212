#!/usr/bin/env bash
# Installs the built products into a temporary home with scripts/install.sh
# and removes them with scripts/uninstall.sh: exactly the expected files
# appear, the same files disappear, and whatever else was there survives,
# the user's own models above all. The install says when ~/.local/bin is not
# on PATH, and only then.
#   install_test.sh SOURCE_DIR BUILD_DIR CONFIGURATION LV2_URI
set -euo pipefail
source_dir="$1"
build="$2"
config="$3"
lv2_uri="$4"
products="${build}/OrvoVuded_artefacts/${config}"

work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

fail() { echo "install test: $*"; exit 1; }

# Every path under a home with its type, size and a checksum of files, so
# that a changed file shows as well as a new or missing one.
snapshot() {
    (cd "$1" && find . -mindepth 1 -printf '%P\t%y\t' -exec sh -c \
        '[ -f "$1" ] && [ ! -L "$1" ] && md5sum < "$1" | cut -c1-32 || echo -' _ {} \; | LC_ALL=C sort)
}
paths() { cut -f 1 | LC_ALL=C sort; }

# What an install adds besides the folders it creates: the three product
# trees as built, the link and the tools.
expected_files() {
    (cd "${products}/VST3" && find OrvoVuded.vst3 | sed 's|^|.vst3/|')
    (cd "${products}/LV2" && find OrvoVuded.lv2 | sed 's|^|.lv2/|')
    (cd "${products}" && find Standalone | sed 's|^|.local/lib/orvo-vuded/|')
    printf '%s\n' .local/bin/OrvoVuded .local/bin/orvo-vuded .local/bin/orvo-train
}

# A PATH without the home's bin folder, as a fresh account has.
install_into() { HOME="$1" PATH="${2:-/usr/bin:/bin}" bash "${source_dir}/scripts/install.sh" "${build}" "${config}" > "${work}/install.log" || { cat "${work}/install.log"; fail "install failed"; }; }
uninstall_from() { HOME="$1" bash "${source_dir}/scripts/uninstall.sh"; }

# Checks one round: install, then uninstall, in a home that holds whatever
# the caller put there. created_folders: the folders the install must make.
round() {
    local home="$1" created_folders="$2" name="$3"
    snapshot "${home}" > "${work}/before"

    install_into "${home}"
    grep -q "^note: ${home}/.local/bin is not on your PATH" "${work}/install.log" || { cat "${work}/install.log"; fail "${name}: no note that ~/.local/bin is not on PATH"; }
    grep -qF 'export PATH="$HOME/.local/bin:$PATH"' "${work}/install.log" || { cat "${work}/install.log"; fail "${name}: the note does not say how to add it"; }
    snapshot "${home}" > "${work}/after"
    # What was there is unchanged.
    comm -23 "${work}/before" "${work}/after" > "${work}/changed"
    [ -s "${work}/changed" ] && { cat "${work}/changed"; fail "${name}: the install changed or removed files it does not own"; }
    { expected_files; printf '%s\n' ${created_folders} .local/lib/orvo-vuded/created-folders; } | LC_ALL=C sort > "${work}/expected"
    comm -13 <(paths < "${work}/before") <(paths < "${work}/after") > "${work}/added"
    diff -u "${work}/expected" "${work}/added" || fail "${name}: the install did not add exactly the expected files"

    # The bundles hold what was built, the web view helper beside each plug-in binary.
    diff -r "${products}/VST3/OrvoVuded.vst3" "${home}/.vst3/OrvoVuded.vst3" > /dev/null || fail "${name}: VST3 bundle differs"
    diff -r "${products}/LV2/OrvoVuded.lv2" "${home}/.lv2/OrvoVuded.lv2" > /dev/null || fail "${name}: LV2 bundle differs"
    for helper in .vst3/OrvoVuded.vst3/Contents/x86_64-linux/orvo-web-helper .lv2/OrvoVuded.lv2/orvo-web-helper \
                  .local/lib/orvo-vuded/Standalone/orvo-web-helper; do
        [ -x "${home}/${helper}" ] || fail "${name}: no helper at ${helper}"
    done
    [ -x "$(readlink -f "${home}/.local/bin/OrvoVuded")" ] || fail "${name}: the standalone's link leads nowhere"
    # Hosts find the installed LV2 bundle, and its data is valid where it lies.
    LV2_PATH="${home}/.lv2" lv2ls | grep -qx "${lv2_uri}" || fail "${name}: lilv does not find the installed LV2 plug-in"
    bash "${source_dir}/tests/plugin/lv2_validate.sh" "${home}/.lv2/OrvoVuded.lv2" "${lv2_uri}" > "${work}/validate.log" \
        || { cat "${work}/validate.log"; fail "${name}: the installed LV2 bundle does not validate"; }
    # The installed tool finds the installed plug-in's models.
    HOME="${home}" "${home}/.local/bin/orvo-vuded" models | head -n 1 | grep -q "^0	" \
        || fail "${name}: the installed orvo-vuded lists no models"

    # The user's own models come after the installed ones.
    if [ -d "${home}/.local/share/orvo-vuded/models" ]; then
        HOME="${home}" "${home}/.local/bin/orvo-vuded" models > "${work}/models.txt" || { cat "${work}/models.txt"; fail "${name}: orvo-vuded models failed"; }
        tail -n 1 "${work}/models.txt" | grep -q "^16	My Groove	your own	" || { cat "${work}/models.txt"; fail "${name}: the user's own model is not listed after the installed ones"; }
    fi

    # Installing again changes nothing; with ~/.local/bin on PATH there is no note.
    install_into "${home}" "${home}/.local/bin:/usr/bin:/bin"
    grep -q "not on your PATH" "${work}/install.log" && { cat "${work}/install.log"; fail "${name}: a note about PATH although ~/.local/bin is on it"; }
    snapshot "${home}" > "${work}/again"
    diff -u "${work}/after" "${work}/again" || fail "${name}: a second install changed the installed files"

    uninstall_from "${home}" > "${work}/uninstall.log"
    snapshot "${home}" > "${work}/removed"
    diff -u "${work}/before" "${work}/removed" || fail "${name}: uninstalling did not leave the home as it was"

    # Quiet when there is nothing left to remove.
    local output
    output=$(uninstall_from "${home}" 2>&1) || fail "${name}: a second uninstall failed"
    [ -z "${output}" ] || fail "${name}: a second uninstall said: ${output}"
    echo "install test: ${name}: $(wc -l < "${work}/added") paths installed and removed"
}

# A fresh home: the install makes every folder and the uninstall takes them away.
fresh="${work}/fresh"
mkdir "${fresh}"
round "${fresh}" ".vst3 .lv2 .local .local/bin .local/lib .local/lib/orvo-vuded" "fresh home"

# A home in use: other plug-ins, other tools, the plug-in's settings, and the
# user's own models, which no install or uninstall may touch.
used="${work}/used"
mkdir -p "${used}/.vst3/Other.vst3/Contents/x86_64-linux" "${used}/.lv2/other.lv2" "${used}/.local/bin" \
         "${used}/.config/Orvo/Vuded" "${used}/.local/share/orvo-vuded/models"
cp "${source_dir}/models/3.bin" "${used}/.local/share/orvo-vuded/models/My Groove.bin"
echo binary > "${used}/.vst3/Other.vst3/Contents/x86_64-linux/Other.so"
echo '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .' > "${used}/.lv2/other.lv2/manifest.ttl"
echo '#!/bin/sh' > "${used}/.local/bin/other-tool"
echo '<settings/>' > "${used}/.config/Orvo/Vuded/.settings"
round "${used}" ".local/lib .local/lib/orvo-vuded" "home in use"
