#!/usr/bin/env bash
# Sets everything up and runs the whole test suite. GL tests run twice: in
# the default context and in a strict OpenGL ES 2.0 context.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
