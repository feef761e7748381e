#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to the program, which
# runs in the caller's folder: a project named relative to it is found, and the files the program
# writes to its current folder (the logic watch's lists) land there, not in the checkout.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

(
  cd "$here"
  ./scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)"
)

exec "$here/build/release/src/app/kvrconfig" "$@"
