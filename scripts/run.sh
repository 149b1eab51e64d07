#!/usr/bin/env bash
# Sets everything up and opens a photograph in Vellora (the demonstration
# portrait when none is given):  scripts/run.sh [FILE]
# Without a display it runs the headless batch pipeline on the photograph
# instead, so the command still shows what the engine does.
set -euo pipefail

# Paths are the caller's: make them absolute before leaving the caller's directory.
args=()
for argument in "$@"; do
  case "$argument" in
    -*|/*|*://*) args+=("$argument") ;;
    *) args+=("$PWD/$argument") ;;
  esac
done

cd "$(dirname "$0")/.."
bash scripts/build.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the Vellora window cannot open;" >&2
  echo "run.sh: running the headless batch pipeline on the photograph instead." >&2
  exec build/apps/Vellora/vellora-batch ${args[@]+"${args[@]}"}
fi
exec build/apps/Vellora/app/vellora ${args[@]+"${args[@]}"}
