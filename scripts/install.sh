#!/usr/bin/env bash
# Installs the built plug-ins, the standalone app and the tools for the
# current user (under $HOME), from a build folder (default: build/).
# scripts/setup.sh calls it after building; scripts/uninstall.sh undoes it.
#
#   bash scripts/install.sh [BUILD_DIR [CONFIGURATION]]    (build, Release)
#
# Folders that this creates are listed in the install's own folder, so that
# uninstalling removes them again (when empty) and no folder that was there
# before.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
products="${build}/OrvoVuded_artefacts/${2:-Release}"
for required in "${products}/VST3/OrvoVuded.vst3" "${products}/LV2/OrvoVuded.lv2" \
                "${products}/Standalone/OrvoVuded" "${build}/tools/orvo-vuded" "${build}/tools/orvo-train"; do
    [ -e "${required}" ] || { echo "install: ${required} is missing; build first (bash scripts/setup.sh)" >&2; exit 1; }
done

[ -d "${HOME}" ] || { echo "install: the home folder ${HOME} does not exist" >&2; exit 1; }
prefix="${HOME}/.local"
lib="${prefix}/lib/orvo-vuded"
created_list="${lib}/created-folders"

# mkdir -p, noting each folder it makes, parents first.
created=()
make_folder() {
    local missing=() dir="$1"
    while [ ! -d "${dir}" ]; do
        missing=("${dir}" "${missing[@]}")
        dir="$(dirname "${dir}")"
    done
    for dir in "${missing[@]}"; do
        mkdir "${dir}"
        created+=("${dir}")
    done
}

make_folder "${HOME}/.vst3"
make_folder "${HOME}/.lv2"
make_folder "${prefix}/bin"
make_folder "${lib}"
# A reinstall keeps the list of the first install.
if [ ${#created[@]} -gt 0 ]; then
    printf '%s\n' "${created[@]}" >> "${created_list}"
fi

rm -rf "${HOME}/.vst3/OrvoVuded.vst3" "${HOME}/.lv2/OrvoVuded.lv2" "${lib}/Standalone"
cp -r "${products}/VST3/OrvoVuded.vst3" "${HOME}/.vst3/"
cp -r "${products}/LV2/OrvoVuded.lv2" "${HOME}/.lv2/"
cp -r "${products}/Standalone" "${lib}/"
ln -sfn "${lib}/Standalone/OrvoVuded" "${prefix}/bin/OrvoVuded"
install -m 755 "${build}/tools/orvo-vuded" "${build}/tools/orvo-train" "${prefix}/bin/"

echo "installed: ${HOME}/.vst3/OrvoVuded.vst3, ${HOME}/.lv2/OrvoVuded.lv2,"
echo "           ${prefix}/bin/OrvoVuded (standalone), ${prefix}/bin/orvo-vuded, ${prefix}/bin/orvo-train"

# The shell finds the tools and the app by name only when their folder is on PATH.
case ":${PATH}:" in
    *":${prefix}/bin:"* | *":${prefix}/bin/:"*) ;;
    *)
        echo
        echo "note: ${prefix}/bin is not on your PATH, so the shell does not find orvo-vuded,"
        echo "      orvo-train and OrvoVuded by name yet."
        if [ -f "${HOME}/.profile" ] && grep -q '\.local/bin' "${HOME}/.profile"; then
            echo "      Your ~/.profile adds it when you next log in. For this shell now:"
        else
            echo "      Add this line to ~/.profile (or ~/.bashrc), then open a new terminal:"
        fi
        echo "        export PATH=\"\$HOME/.local/bin:\$PATH\""
        ;;
esac
