# Shared by start.sh and test.sh: configure and build the project in <root>/build with ccache.
# shellcheck shell=bash

ondrel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ondrel_build="${ONDREL_BUILD_DIR:-$ondrel_root/build}"

# A fresh clone in another folder reuses the cache: paths are made relative to the source tree
# and JUCE's __DATE__/__TIME__ do not defeat it.
export CCACHE_BASEDIR="$ondrel_root"
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"

ondrel_configure() {
  cmake -S "$ondrel_root" -B "$ondrel_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    "$@"
}

ondrel_build_targets() {
  cmake --build "$ondrel_build" --parallel "$(nproc)" "$@"
}
