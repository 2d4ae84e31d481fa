#!/usr/bin/env bash
# Resident memory of one station running a Torfresma line for many boxes: the many-stations
# driver with one station, boxes sent back to back (each once the last one's reply came), the
# station's VmRSS sampled every second. Goal: at most 80 MB, and flat over the second half.
#   memoria.sh <build folder> <server URI> [--caixas <n>] [--periodo-ms <ms>]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
server=$2
shift 2
exec python3 "$here/../estacoes/estacoes.py" --build "$build" --pg "$server" --memoria \
  --periodo-ms 0 "$@"
