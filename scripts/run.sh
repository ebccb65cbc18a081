#!/usr/bin/env bash
# On a fresh machine: installs, builds and opens the host application.
# Without a display it runs a batch instead, signed in as the demo's administrator: a fresh demo
# database, the screen opened, the parameters each query of its default report receives written
# out, and that report printed to a PDF. Extra arguments go to hostapp.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh release
app=build/bin/hostapp
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${QT_QPA_PLATFORM:-}" != "" -a "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  exec "$app" "$@"
fi
out=build/run
mkdir -p "$out"
rm -f "$out/demo.db" "$out/relatorio.pdf"
echo "Sem tela: modo em lote com um banco de demonstração novo ($out/demo.db)."
# Every operator of a demo database has the password "demo".
HOST_OPERATOR_PASSWORD="${HOST_OPERATOR_PASSWORD:-demo}" \
  "$app" --batch --database "$out/demo.db" --create-demo --operator ADMIN --out "$out/relatorio.pdf" "$@" \
  --open FXM47500 --dump-params --click sbtPrint > "$out/parametros.txt"
echo "Parâmetros que a tela preenche em cada consulta do relatório padrão: $out/parametros.txt"
echo "Relatório padrão impresso em PDF: $(pwd)/$out/relatorio.pdf"
