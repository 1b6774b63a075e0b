#!/usr/bin/env bash
# Extra checks beside the test command: builds with sanitizers into a folder of its own and runs
# the tests there (under a virtual X server when there is no display).
#
#   scripts/sanitize.sh asan    AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer
#                               over every test; builds into build-asan/
#   scripts/sanitize.sh tsan    ThreadSanitizer over the processor, pro analyser, display
#                               analysis, editor, window and audio file tests (which measure side
#                               by side on several threads); builds into build-tsan/
#
# Further arguments go to ctest. Any finding fails the test it happens in; the few inside JUCE
# are suppressed by scripts/sanitizers/ubsan.supp, each with its reason.
set -euo pipefail

mode="${1:-}"
shift || true
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

case "$mode" in
  asan)
    sanitize=address,undefined
    targets=(all)
    labels=()
    ;;
  tsan)
    sanitize=thread
    binaries=(processor_tests pro_analyser_tests display_analysis_tests editor_tests host_window_tests audio_file_tests)
    targets=("${binaries[@]}")
    # The window tests run twice: also under a window manager (label host_window_tests_openbox).
    labels=(-L "^($(IFS='|'; echo "${binaries[*]}")|host_window_tests_openbox)\$")
    ;;
  *)
    echo "usage: $0 asan|tsan [ctest arguments]" >&2
    exit 2
    ;;
esac

export ONDREL_BUILD_DIR="$root/build-$mode"
source "$root/scripts/build-common.sh"

# The test discovery at build time runs the binaries too, so the options hold from here on.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/sanitizers/ubsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

"$ondrel_root/scripts/install-deps.sh"
# -O1 keeps the instrumented build quick and the reports readable; NDEBUG as in the test build.
ondrel_configure \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
  -DONDREL_SANITIZE="$sanitize" \
  -DONDREL_BUILD_BENCHMARKS=OFF
ondrel_build_targets --target "${targets[@]}"

cd "$ondrel_build"
ctest_args=(--output-on-failure --parallel "$(nproc)" --timeout 1800 "${labels[@]}" "$@")
if [ -n "${DISPLAY:-}" ]; then
  ctest "${ctest_args[@]}"
else
  xvfb-run -a -s "-screen 0 1400x1100x24 -nolisten tcp -noreset" ctest "${ctest_args[@]}"
fi
