#!/usr/bin/env bash
# Runs a test program as a screen reader would meet it: a private X server, a session bus and
# the accessibility bus on it, and Qt's bridge to that bus switched on.
set -euo pipefail
[[ ${1:-} == --inside ]] || exec dbus-run-session -- "$0" --inside "$@"
shift
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 xvfb-run -a "$@"
