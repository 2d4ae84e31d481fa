#!/usr/bin/env bash
# scripts/demo on a scratch demo database.
# 1. Headless, the Aplipack line (its simulator and the label printer listen on ports the system
#    chooses): boxes reach the station, are recorded in the database and labelled (the printer's
#    .zpl files and their .png pictures), the plant's panel (--painel) prints its address and counts
#    them, and SIGINT to the script stops every process it started.
# 2. With a display (Qt's offscreen platform, no --headless), the default Torfresma line, its order
#    planned for four boxes only: nothing stops the line at the first rejections, the order is
#    extended as the demo feeds it, and seven of every ten readings are recorded boxes.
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
# Boxes the line has recorded (an event with its entry lot).
recorded() {
  sqlite3 -cmd '.timeout 5000' "$scratch/banco/kesto_pcp.db" \
    "SELECT COUNT(*) FROM producao_automatica WHERE id_linha_producao = 2
        AND id_lote_entrada IS NOT NULL"
}
before=$(recorded)

# Job control, so that the script started in the background still takes SIGINT.
set -m
"$source_dir/scripts/demo" --line 2 --period 100 --headless --painel --labels "$scratch/etiquetas" \
  >"$scratch/demo.out" 2>"$scratch/demo.err" &
demo=$!
set +m

# A box of the line's product (1001) reaches the station.
for _ in $(seq 1200); do
  grep -q "Leitura: 000001001" "$scratch/demo.out" && break
  kill -0 "$demo" 2>/dev/null || fail "scripts/demo ended"
  sleep 0.1
done
grep -q "Leitura: 000001001" "$scratch/demo.out" || fail "the station never showed a box"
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
# The panel's JSON counts the line's recorded boxes.
porta=$(sed -n 's|^Painel: http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$scratch/demo.out")
[ -n "$porta" ] || fail "the panel's address was not printed"
painel_gravadas() {
  python3 - "$porta" <<'PY' 2>/dev/null || true
import json, sys, urllib.request
with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/api/painel", timeout=5) as r:
    print(next(l["gravadas"] for l in json.load(r)["linhas"] if l["id"] == 2))
PY
}
for _ in $(seq 100); do
  [ "$(painel_gravadas)" -ge 1 ] 2>/dev/null && break
  sleep 0.1
done
[ "$(painel_gravadas)" -ge 1 ] 2>/dev/null || fail "the panel does not count line 2's boxes"

started=$(descendants "$demo")
[ "$(wc -w <<<"$started")" -ge 4 ] ||
  fail "expected the printer, the controller, the panel and the station"
kill -INT "$demo"
wait "$demo" || true
demo=
for pid in $started; do
  if kill -0 "$pid" 2>/dev/null; then
    fail "process left after SIGINT: $(ps -o pid=,args= -p "$pid")"
  fi
done
echo "demo: boxes recorded and labelled, nothing left after SIGINT"

# 2. The line's events since the start of this run: id, error text.
eventos() {
  sqlite3 -cmd '.timeout 5000' "$scratch/banco/kesto_pcp.db" \
    "SELECT id_producao_automatica || ' ' || COALESCE(mensagem_erro, '')
       FROM producao_automatica WHERE id_producao_automatica > $ultimo
        AND COALESCE(id_linha_producao, 3) = 3 ORDER BY 1"
}
ultimo=$(sqlite3 "$scratch/banco/kesto_pcp.db" \
  "SELECT COALESCE(MAX(id_producao_automatica), 0) FROM producao_automatica")
sqlite3 "$scratch/banco/kesto_pcp.db" \
  "UPDATE item_tabela_pcp SET quantidade_produzir = 100 WHERE id_item_tabela_pcp = 10031"
set -m
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$source_dir/scripts/demo" \
  --period 100 --labels "$scratch/etiquetas3" >"$scratch/demo.out" 2>"$scratch/demo.err" &
demo=$!
set +m
leituras=40
for _ in $(seq 1800); do
  [ "$(eventos | wc -l)" -ge 1 ] && break
  kill -0 "$demo" 2>/dev/null || fail "scripts/demo ended"
  sleep 0.1
done
# A second demo of the same line and database names the one running and starts nothing.
code=0
"$source_dir/scripts/demo" --headless >"$scratch/segunda.out" 2>"$scratch/segunda.err" || code=$?
[ "$code" = 1 ] && grep -q "a linha 3 já está rodando neste computador .*usuário $(id -un), pid $demo" \
  "$scratch/segunda.err" || fail "second demo: exit $code, $(cat "$scratch/segunda.err")"
for _ in $(seq 1800); do
  [ "$(eventos | wc -l)" -ge "$leituras" ] && break
  kill -0 "$demo" 2>/dev/null || fail "scripts/demo ended"
  sleep 0.1
done
kill -INT "$demo"
wait "$demo" || true
demo=
eventos | head -n "$leituras" >"$scratch/eventos"
[ "$(wc -l <"$scratch/eventos")" -eq "$leituras" ] ||
  fail "the line stopped after $(wc -l <"$scratch/eventos") readings: $(cat "$scratch/eventos")"
gravadas=$(grep -c ' Gerado Lote Entrada$' "$scratch/eventos" || true)
[ "$gravadas" -eq $((leituras * 7 / 10)) ] ||
  fail "$gravadas boxes recorded of $leituras readings: $(cat "$scratch/eventos")"
[ "$(grep -c 'ERROR_0004' "$scratch/eventos")" -eq $((leituras / 10)) ] ||
  fail "expected one unknown pre-label in ten: $(cat "$scratch/eventos")"
echo "demo with a display: $gravadas boxes recorded of $leituras readings, rejections included"
