#!/usr/bin/env bash
# Runs a program under an address-space limit: memory_limit.sh KIB PROGRAM [ARGUMENTS...]
set -euo pipefail
ulimit -v "$1"
shift
exec "$@"
