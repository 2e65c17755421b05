#!/usr/bin/env bash
# A direct print of one final-examination label (number 2) from the program's start to the job
# handed to CUPS, against the least a print can cost: a bare Qt program that attaches the plant's
# database and reads one row, followed by a raw `lp` of the same label's PDF. Both print to a
# capture queue of a CUPS scheduler started here (nothing reaches a real printer).
# Usage: bench/labels/run.sh PLANT_DIR [BUILD_DIR] [RUNS]
#   PLANT_DIR  a copy of a sample plant (PRODUCAO.FDB, QELZANDUUC.FDB); a Kavim.ini is written
#              into it. The label's tire: the one with the highest code whose final examination
#              is at its current rework pass.
set -euo pipefail
PLANT="$(cd "$1" && pwd)"
BUILD_DIR="${2:-build}"
RUNS="${3:-11}"
cmake --build "$BUILD_DIR" --target KavimRel bench_startup_bare >/dev/null
KAVIMREL="$BUILD_DIR/src/KavimRel"
BARE="$BUILD_DIR/bench/startup/bench_startup_bare"
WORK="$(mktemp -d)"
CUPSD_PID=""
trap '[ -n "$CUPSD_PID" ] && kill "$CUPSD_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
chmod 777 "$WORK"

# The scheduler: its own folders and socket, one queue whose backend appends each job to a file.
mkdir -p "$WORK"/{spool/tmp,cache,state,log,etc/ppd,bin/backend,config/KavimRel}
for d in filter daemon cgi-bin notifier monitor; do ln -s "/usr/lib/cups/$d" "$WORK/bin/$d"; done
cat >"$WORK/bin/backend/capture" <<'SH'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Captura"'; exit 0; fi
cat "${6:--}" >> "${DEVICE_URI#capture:}"
SH
chmod 755 "$WORK/bin/backend/capture"
cat >"$WORK/etc/cupsd.conf" <<CONF
Listen $WORK/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
Order allow,deny
Allow all
</Location>
<Policy default>
<Limit All>
Order deny,allow
</Limit>
</Policy>
CONF
cat >"$WORK/etc/cups-files.conf" <<CONF
ServerRoot $WORK/etc
RequestRoot $WORK/spool
TempDir $WORK/spool/tmp
CacheDir $WORK/cache
StateDir $WORK/state
ServerBin $WORK/bin
ErrorLog $WORK/log/error_log
AccessLog $WORK/log/access_log
PageLog $WORK/log/page_log
CONF
/usr/sbin/cupsd -f -c "$WORK/etc/cupsd.conf" -s "$WORK/etc/cups-files.conf" &
CUPSD_PID=$!
for _ in $(seq 100); do [ -S "$WORK/cups.sock" ] && break; sleep 0.05; done
export CUPS_SERVER="$WORK/cups.sock"
/usr/sbin/lpadmin -p etiquetas -E -v "capture:$WORK/out"

# The program's settings: the final-examination labels go to that queue.
export XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ISC_USER="${ISC_USER:-SYSDBA}"
printf '[Etiquetas]\nImpressoraExameFinal=etiquetas\n' >"$WORK/config/KavimRel/KavimRel.ini"
printf '[DATABASE]\r\nDIRETORIO=%s\r\n\r\n[FIRMA]\r\nPATH=%s\r\n\r\n[GLOBAL]\r\nTP_FICHA_ACOM=1\r\n' \
  "$PLANT/PRODUCAO.FDB" "$PLANT/ERP" >"$PLANT/Kavim.ini"

TIRE="$(echo "select first 1 'TIRE=' || p.cod_pneu from op_examfim ef join op_cadpneu p on p.cod_pneu = ef.cod_pneu \
and p.reprocesso = ef.reprocesso order by p.cod_pneu desc;" | isql-fb -q -user "$ISC_USER" "$PLANT/PRODUCAO.FDB" |
  sed -n 's/.*TIRE=\([0-9]*\).*/\1/p')"
[ -n "$TIRE" ] || { echo "no examined tire in $PLANT" >&2; exit 1; }

# The same label as a PDF (the yardstick prints it), then one check that the direct print works.
"$KAVIMREL" 2 "$TIRE" --home "$PLANT" --export "pdf:$WORK/label.pdf" 2>/dev/null
"$KAVIMREL" 2 "$TIRE" --home "$PLANT"
for _ in $(seq 100); do [ -s "$WORK/out" ] && break; sleep 0.05; done
head -c 4 "$WORK/out" | grep -q '%PDF' || { echo "the direct print did not reach the queue" >&2; exit 1; }

echo "== direct print of label 2 (tire $TIRE) against a bare start with the database plus lp of the same PDF"
farm-bench -n "$RUNS" --warmup 2 --timeout 600 \
  --vs "sh -c '$BARE $PLANT/PRODUCAO.FDB && lp -d etiquetas $WORK/label.pdf >/dev/null'" \
  -- "$KAVIMREL" 2 "$TIRE" --home "$PLANT"
