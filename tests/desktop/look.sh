#!/usr/bin/env bash
# Runs the desktop tests on a private Xvfb through Qt's X11 platform, at the given scale factor,
# in the artifact folder where they leave their screenshots.
set -euo pipefail

desktop_tests=$1
scale=$2
artifacts=$3
mkdir -p "$artifacts"
source "$(dirname "$0")/../e2e/x_session.sh"
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT

start_xvfb "$work" || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
cd "$artifacts"
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$desktop_tests"
