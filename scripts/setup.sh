#!/usr/bin/env bash
# One command from a fresh machine to a working plug-in: installs the
# dependencies, builds VST3, LV2, Standalone and the tools, installs them,
# and generates a first drum pattern with the default model.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build

bash scripts/install.sh build
prefix="${HOME}/.local"

# The main job: a pattern from the default model, as the plug-in exports it.
out="${PWD}/orvo-pattern.mid"
"${prefix}/bin/orvo-vuded" generate -o "${out}" > /dev/null
echo "generated a pattern with model 0 ($("${prefix}/bin/orvo-vuded" models | head -n 1 | cut -f 2)): ${out}"
