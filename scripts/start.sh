#!/usr/bin/env bash
# Builds the release, installs the VST3 bundle into ~/.vst3 and starts the standalone meter.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-common.sh"

"$ondrel_root/scripts/install-deps.sh"
ondrel_configure
ondrel_build_targets --target OndrelMeter_VST3 OndrelMeter_Standalone

artefacts="$ondrel_build/OndrelMeter_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Ondrel Meter.vst3"
cp -r "$artefacts/VST3/Ondrel Meter.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Ondrel Meter.vst3"

exec "$artefacts/Standalone/Ondrel Meter" "$@"
