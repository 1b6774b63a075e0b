#!/usr/bin/env bash
# Builds everything and runs every test (under a virtual X server when there is no display).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-common.sh"

"$ondrel_root/scripts/install-deps.sh"
ondrel_configure
ondrel_build_targets

cd "$ondrel_build"
ctest_args=(--output-on-failure --parallel "$(nproc)" --timeout 900 "$@")
if [ -n "${DISPLAY:-}" ]; then
  ctest "${ctest_args[@]}"
else
  xvfb-run -a -s "-screen 0 1400x1100x24 -nolisten tcp -noreset" ctest "${ctest_args[@]}"
fi
