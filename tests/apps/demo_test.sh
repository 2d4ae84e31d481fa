#!/usr/bin/env bash
# scripts/demo headless on a scratch demo database, the Aplipack line (its simulator and the label
# printer listen on ports the system chooses): boxes reach the station, are recorded in the database
# and labelled (the printer's .zpl files and their .png pictures), and SIGINT to the script stops
# every process it started.
#   demo_test.sh <source folder> <build folder>
set -euo pipefail
source_dir=$1
build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/esteira-demo-test.XXXXXX")
demo=
finish() {
  if [ -n "$demo" ]; then kill -KILL "$demo" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT
fail() {
  echo "FAIL: $*" >&2
  cat "$scratch/demo.out" "$scratch/demo.err" >&2 2>/dev/null || true
  exit 1
}
# Every process below pid, its children first.
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    descendants "$child"
    echo "$child"
  done
}

export ESTEIRA_DEMO_NO_BUILD=1 ESTEIRA_DEMO_BUILD_DIR=$build ESTEIRA_DEMO_DATA=$scratch/banco
"$build/bin/esteira-db" init --database "sqlite:$scratch/banco" --demo >/dev/null
first=$("$build/bin/esteira-db" caixas --database "sqlite:$scratch/banco" --linha 2 \
  --quantidade 1 | awk '{print $3}')
[ -n "$first" ] || fail "no free pre-label on line 2"
# Boxes the line has recorded (an event with its entry lot).
recorded() {
  sqlite3 -cmd '.timeout 5000' "$scratch/banco/kesto_pcp.db" \
    "SELECT COUNT(*) FROM producao_automatica WHERE id_linha_producao = 2
        AND id_lote_entrada IS NOT NULL"
}
before=$(recorded)

# Job control, so that the script started in the background still takes SIGINT.
set -m
"$source_dir/scripts/demo" --line 2 --period 100 --headless --labels "$scratch/etiquetas" \
  >"$scratch/demo.out" 2>"$scratch/demo.err" &
demo=$!
set +m

for _ in $(seq 1200); do
  grep -q "$first" "$scratch/demo.out" && break
  kill -0 "$demo" 2>/dev/null || fail "scripts/demo ended"
  sleep 0.1
done
grep -q "$first" "$scratch/demo.out" || fail "the station never showed box $first"
grep -q "^Etiquetas: $scratch/etiquetas" "$scratch/demo.out" || fail "label folder not named"
for _ in $(seq 600); do
  [ "$(recorded)" -gt "$before" ] && compgen -G "$scratch/etiquetas/*.zpl" >/dev/null && break
  kill -0 "$demo" 2>/dev/null || fail "scripts/demo ended"
  sleep 0.1
done
[ "$(recorded)" -gt "$before" ] || fail "no box recorded on line 2"
compgen -G "$scratch/etiquetas/*.zpl" >/dev/null || fail "no label stored by the printer"
# Each label's picture beside it (the printer stores the .png right after the .zpl).
for _ in $(seq 100); do
  [ -s "$scratch/etiquetas/000001.png" ] && break
  sleep 0.1
done
file "$scratch/etiquetas/000001.png" | grep -q "PNG image data" || fail "no picture of label 1"

started=$(descendants "$demo")
[ "$(wc -w <<<"$started")" -ge 3 ] || fail "expected the printer, the controller and the station"
kill -INT "$demo"
wait "$demo" || true
demo=
for pid in $started; do
  if kill -0 "$pid" 2>/dev/null; then
    fail "process left after SIGINT: $(ps -o pid=,args= -p "$pid")"
  fi
done
echo "demo: boxes recorded and labelled, nothing left after SIGINT"
