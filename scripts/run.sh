#!/usr/bin/env bash
# Starts the program that the build made.
set -euo pipefail
build=${1:-build}
if [[ -x "$build/zorvik" ]]; then
  exec "$build/zorvik"
fi
exec "$build/zorvik-headless"
