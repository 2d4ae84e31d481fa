#!/usr/bin/env bash
# The programs' command lines as a user types them: --help in Portuguese, option errors named
# after the program with the documented exit code, a mistyped or empty database, a stale display.
#   programas_test.sh <build folder> <source folder>
set -euo pipefail
bin=$1/bin
demo=$2/scripts/demo
scratch=$(mktemp -d "${TMPDIR:-/tmp}/esteira-programas.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
failures=0

# check <exit code> <pattern on standard error> <program> <arguments...>
check() {
  local code=$1 pattern=$2 rc=0
  shift 2
  "$@" >"$scratch/out" 2>"$scratch/err" </dev/null || rc=$?
  if [ "$rc" != "$code" ] || ! grep -q -- "$pattern" "$scratch/err"; then
    echo "FAIL: $* -> exit $rc (expected $code), stderr:" >&2
    cat "$scratch/err" >&2
    failures=$((failures + 1))
  fi
}

mkdir "$scratch/vazia"
check 1 "^esteira-host: --line tres: informe um número" "$bin/esteira-host" --line tres --start
check 1 "^esteira-host: --language 9: os idiomas são 1" "$bin/esteira-host" --language 9
check 1 "^esteira-host: --company x: informe um número" "$bin/esteira-host" --company x
check 1 "^esteira-host: Opção desconhecida 'lnie'" "$bin/esteira-host" --lnie 3
check 1 "^esteira-host: Faltando valor após '--line'" "$bin/esteira-host" --line
check 1 "^esteira-host: .*sqlit:/x (use sqlite:<pasta> ou postgresql://" \
  "$bin/esteira-host" --database sqlit:/x
check 2 "esteira-host: banco de dados sqlite:$scratch/vazia não encontrado; crie-o com: esteira-db init" \
  "$bin/esteira-host" --database "sqlite:$scratch/vazia" --headless
check 2 "^esteira-db: comando desconhecido: inti (os comandos são init, historico" \
  "$bin/esteira-db" inti
check 2 "^esteira-db: Opção desconhecida 'quantia'" "$bin/esteira-db" caixas --quantia 3
check 2 "^esteira-db: informe --database <local>" "$bin/esteira-db" caixas --linha 3
check 2 "^esteira-db: --linha tres: informe um número inteiro" \
  "$bin/esteira-db" caixas --database "sqlite:$scratch/vazia" --linha tres
check 2 "^esteira-db: .*/tmp/x (use sqlite:<pasta> ou postgresql://" \
  "$bin/esteira-db" caixas --database /tmp/x --linha 3
check 1 "^esteira-db: não há banco em sqlite:$scratch/vazia; crie-o com: esteira-db init" \
  "$bin/esteira-db" caixas --database "sqlite:$scratch/vazia" --linha 3
check 2 "^esteira-sim: Faltando valor após '--port'" "$bin/esteira-sim" --port
check 2 "^esteira-sim: tipo desconhecido: balança" "$bin/esteira-sim" balança
check 1 "^esteira-painel: --port 99999: informe uma porta de 0 a 65535" "$bin/esteira-painel" --port 99999
check 1 "^esteira-painel: --interval 5000: informe de 200 a 1000 ms" "$bin/esteira-painel" --interval 5000
check 1 "^esteira-painel: --address todos: informe um endereço IP" "$bin/esteira-painel" --address todos
check 1 "^esteira-painel: Opção desconhecida 'porta'" "$bin/esteira-painel" --porta 80
check 1 "^esteira-painel: banco sqlite:$scratch/vazia: Banco de dados não encontrado" \
  "$bin/esteira-painel" --database "sqlite:$scratch/vazia" --port 0
# scripts/demo refuses its command line before it installs, builds or starts anything.
check 2 "^scripts/demo: a opção --line pede um valor" "$demo" --line
check 2 "^scripts/demo: a opção --period pede um valor" "$demo" --period --headless
check 2 "^scripts/demo: opção desconhecida: --lnie" "$demo" --lnie 3
check 2 "^scripts/demo: opção desconhecida: --database" "$demo" --database sqlite:/x
check 2 "^scripts/demo: --line tres: as linhas de demonstração são 1" "$demo" --line tres
check 2 "^scripts/demo: --period 2s: informe o intervalo em milissegundos" "$demo" --period 2s
# A display that cannot be reached: a warning, then the station runs without a screen.
check 2 "esteira-host: sem acesso à tela (DISPLAY=:97" \
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=:97 "$bin/esteira-host" \
  --database "sqlite:$scratch/vazia"
# Debug lines only when asked for.
"$bin/esteira-db" init --database "sqlite:$scratch/banco" --demo >/dev/null 2>"$scratch/err"
if grep -q "logged in" "$scratch/err"; then
  echo "FAIL: debug lines without QT_LOGGING_RULES" >&2; failures=$((failures + 1))
fi
QT_LOGGING_RULES='esteira.*.debug=true' "$bin/esteira-db" caixas --database "sqlite:$scratch/banco" \
  --linha 3 --quantidade 1 >/dev/null 2>"$scratch/err"
grep -q "logged in" "$scratch/err" || {
  echo "FAIL: QT_LOGGING_RULES did not turn the debug lines on" >&2; failures=$((failures + 1)); }

# --help: Portuguese throughout, the same placeholders in every program.
for p in esteira-host esteira-db esteira-sim; do
  "$bin/$p" --help >"$scratch/help"
  for word in Uso: Opções: "Mostra a ajuda"; do
    grep -q "$word" "$scratch/help" || { echo "FAIL: $p --help lacks $word" >&2; failures=$((failures + 1)); }
  done
  if grep -E -q "Usage|Options|Displays|<(locator|name|path|folder|text|address|kind)>" \
      "$scratch/help"; then
    echo "FAIL: $p --help in English:" >&2; cat "$scratch/help" >&2; failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] || exit 1
echo "programs: messages and exit codes as documented"
