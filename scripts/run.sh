#!/usr/bin/env bash
# Sets everything up and runs Vellora on a photograph (the demonstration
# portrait when none is given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/apps/Vellora/vellora-batch "$@"
