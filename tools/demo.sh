#!/usr/bin/env bash
# The main job on the bundled sample, as far as the system can run it today. Each step says what
# it shows; what cannot run yet is said plainly at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$build/demo
mkdir -p "$out"

echo "demo: 1. compiling the sample job samples/fax_job.txt to a binary spool stream"
"$build/bin/spoolc" -o "$out/fax_job.spl" "$root/samples/fax_job.txt"
echo "demo:    $(stat -c %s "$out/fax_job.spl") bytes in $out/fax_job.spl; read back:"
"$build/bin/spoolc" --dump "$out/fax_job.spl" | sed 's/^/      /'

echo "demo: 2. coding a text page with Rastrel's JBIG encoder, as the fax module codes a page"
printf 'FAX DEMO PAGE\nRastrel codes this page with its own JBIG encoder.\njbigkit decodes it back.\n' \
  | pbmtext -builtin fixed | pamenlarge 4 | pnmpad -white -width 1728 -height 2292 > "$out/page.pbm"
"$build/bin/jbigenc" "$out/page.pbm" "$out/page.bie"
jbgtopbm "$out/page.bie" "$out/page_decoded.pbm"
if cmp -s <(pamtopnm < "$out/page.pbm") <(pamtopnm < "$out/page_decoded.pbm"); then
  echo "demo:    $(stat -c %s "$out/page.pbm") bytes of page coded to $(stat -c %s "$out/page.bie") bytes; jbigkit decodes it to the same pixels"
else
  echo "demo:    decoded page differs from the input" >&2
  exit 1
fi
pnmtopng "$out/page_decoded.pbm" > "$out/page.png"
echo "demo:    the decoded page is $out/page.png"

echo "demo: 3. rendering a fax job without pages (samples/fax_job_nopages.txt) through Rastrel and"
echo "demo:    the fax module with faxrender, which puts the host's fax block into the job header"
"$build/bin/spoolc" -o "$out/fax_job_nopages.spl" "$root/samples/fax_job_nopages.txt"
"$build/bin/faxrender" -q -n "+1 555 0100" -n "0800 42" -r 204x196 -o "$out/fax_job_nopages.fax" "$out/fax_job_nopages.spl"
echo "demo:    $(stat -c %s "$out/fax_job_nopages.fax") bytes in $out/fax_job_nopages.fax; faxview reads it back:"
"$build/bin/faxview" "$out/fax_job_nopages.fax" | sed 's/^/      /'
for feed in --forward-only --producer; do
  "$build/bin/faxrender" -q $feed -n "+1 555 0100" -n "0800 42" -r 204x196 -o "$out/fax_job_nopages$feed.fax" "$out/fax_job_nopages.spl"
  if cmp -s "$out/fax_job_nopages.fax" "$out/fax_job_nopages$feed.fax"; then
    echo "demo:    faxrender $feed writes the same bytes"
  else
    echo "demo:    faxrender $feed writes different bytes" >&2
    exit 1
  fi
done

echo "demo: 4. rendering every sample job (samples/*_job.txt: rectangles; vector drawing, images and text"
echo "demo:    on a letterhead form; four-up; a booklet; pages scaled and fitted; a landscape letter turned onto"
echo "demo:    the portrait fax page, not stretched; a letter and a two-up sheet at standard resolution, sent at"
echo "demo:    204 x 98 dpi upright, every inch an inch) to fax jobs; faxview decodes their pages to PNG"
for text in "$root"/samples/*_job.txt; do
  name=$(basename "$text" .txt)
  # The job written at standard resolution goes out at it, the fax's ordinary mode; the others at fine.
  resolution=204x196
  [ "$name" = standard_job ] && resolution=204x98
  "$build/bin/spoolc" -o "$out/$name.spl" "$text"
  "$build/bin/faxrender" -q -n "+1 555 0100" -r "$resolution" -o "$out/$name.fax" "$out/$name.spl"
  echo "demo:    $name at $resolution dpi: $(stat -c %s "$out/$name.spl") spool bytes to $(stat -c %s "$out/$name.fax") fax bytes; pages:"
  "$build/bin/faxview" -o "$out/$name" "$out/$name.fax" | grep -- '->' | sed 's/^/      /'
done

echo "demo: 5. the fax sending sheet: coversetup stores an address book (7 contacts, 2 groups) and a"
echo "demo:    cover page with a picture; faxsheet plays the driver, calls Velmora's GetReciverInfo under"
echo "demo:    a virtual display (Xvfb) and, with --fill, the user: it adds two contacts and a group,"
echo "demo:    types one receiver, writes a screenshot of each page and presses OK; then it prints what"
echo "demo:    the sheet saved"
rm -rf "$out/sheet" && mkdir -p "$out/sheet/registry" "$out/sheet/tmp"
rm -f "$out"/sheet-page*.png
ppmmake rgb:20/60/c0 120 60 | ppmtobmp > "$out/sheet/logo.bmp" 2>/dev/null
FAXDRIVER_REGISTRY="$out/sheet/registry" TMPDIR="$out/sheet/tmp" \
  "$build/bin/coversetup" --address-book --picture "$(realpath "$out/sheet/logo.bmp")" --printer "Fax printer" | sed 's/^/      /'
if command -v xvfb-run >/dev/null 2>&1; then
  FAXDRIVER_REGISTRY="$out/sheet/registry" TMPDIR="$out/sheet/tmp" FAXDRIVER_UI_SNAPSHOT="$out" ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run -a -s "-screen 0 1024x768x24" "$build/bin/faxsheet" --fill "Fax printer" 2>/dev/null | sed 's/^/      /'
  for png in "$out"/sheet-page*.png; do
    echo "demo:    screenshot $png"
  done
else
  echo "demo:    not shown: xvfb-run is missing (./build.sh installs xvfb)"
fi

# Coverprint prints what the sheet saved when the sheet ran; without a display it prints a
# sample that coversetup stores in the sheet's place.
if [ -s "$out/sheet-page1.png" ]; then
  echo "demo: 6. the cover page: velmoracp (Coverprint under the name that gives Velmora's prefix)"
  echo "demo:    prints what the sending sheet saved in step 5 at 392 pixels per inch"
  cover_registry="$out/sheet/registry" cover_tmp="$out/sheet/tmp"
else
  echo "demo: 6. the cover page: coversetup installs a fax printer and stores what the sending sheet"
  echo "demo:    saves for a sample address book of three receivers; velmoracp (Coverprint under the"
  echo "demo:    name that gives Velmora's prefix) prints it at 392 pixels per inch"
  rm -rf "$out/cover" && mkdir -p "$out/cover/registry" "$out/cover/tmp"
  ppmmake rgb:20/60/c0 120 60 | ppmtobmp > "$out/cover/logo.bmp" 2>/dev/null
  FAXDRIVER_REGISTRY="$out/cover/registry" TMPDIR="$out/cover/tmp" \
    "$build/bin/coversetup" --picture "$out/cover/logo.bmp" | sed 's/^/      /'
  cover_registry="$out/cover/registry" cover_tmp="$out/cover/tmp"
fi
FAXDRIVER_REGISTRY="$cover_registry" TMPDIR="$cover_tmp" ASAN_OPTIONS=detect_leaks=0 "$build/bin/velmoracp"
cp "$cover_tmp/QUOBADAT/VELMORAFAXCP.WM" "$out/cover_page.png"
echo "demo:    the cover page is $out/cover_page.png"

echo "demo: 7. faxing from a Linux application: a private CUPS daemon (its own configuration and folders,"
echo "demo:    listening on 127.0.0.1 only) with the fax queue made by tools/cups/install-queue, whose device"
echo "demo:    is a listener on 127.0.0.1 standing in for the multifunction printer. First lp faxes a Letter"
echo "demo:    page (framed 18 points inside its edges) on the queue's A4 setting: it arrives whole, fitted"
echo "demo:    into the printable area. Then faxsend shows the sending sheet under Xvfb, plays the user"
echo "demo:    (--fill), prints the cover page with Coverprint and sends it with the bundled letter"
echo "demo:    (samples/letter.ps, made a PDF by Ghostscript) as one CUPS job of one document (it joins the"
echo "demo:    two with cupsfilter and pdfunite, so the device gets one fax job)"
if [ "$(id -u)" -ne 0 ] || ! command -v cupsd >/dev/null 2>&1 || ! command -v xvfb-run >/dev/null 2>&1; then
  echo "demo:    not shown: it needs root (cupsd runs its filters as lp), cupsd and xvfb-run (./build.sh installs them)"
  exit 0
fi
q=$(cd "$out" && pwd)/queue
rm -rf "$q" && mkdir -p "$q"/{etc,spool,cache,state,log,tmp,serverbin/filter,serverbin/backend,registry,frontend}
chmod 0755 "$q" && chown root:lp "$q/tmp" && chmod 01770 "$q/tmp"
for f in /usr/lib/cups/filter/*; do ln -s "$f" "$q/serverbin/filter/"; done
for d in daemon cgi-bin notifier monitor; do ln -s "/usr/lib/cups/$d" "$q/serverbin/$d"; done
ln -s /usr/lib/cups/backend/socket "$q/serverbin/backend/socket"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
cups_port=$(free_port)
device_port=$(free_port)
cat > "$q/etc/cupsd.conf" <<CONF
Listen 127.0.0.1:$cups_port
LogLevel info
WebInterface No
Browsing No
DefaultShared No
DefaultAuthType None
Printcap $q/state/printcap
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$q/etc/cups-files.conf" <<CONF
ServerRoot $q/etc
ServerBin $q/serverbin
DataDir /usr/share/cups
RequestRoot $q/spool
CacheDir $q/cache
StateDir $q/state
TempDir $q/tmp
ErrorLog $q/log/error_log
AccessLog $q/log/access_log
PageLog $q/log/page_log
User lp
Group lp
SystemGroup root
CONF
# The fax device: takes two connections on the loopback port, one a fax job, and keeps each one's
# bytes (two minutes at most each).
python3 - "$device_port" "$q/letter-size.fax" "$q/received.fax" <<'PY' &
import socket, sys, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(1)
server.settimeout(120)
for path in sys.argv[2:]:
    connection, _ = server.accept()
    connection.settimeout(120)
    data = b""
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        chunk = connection.recv(65536)
        if not chunk:
            break
        data += chunk
    connection.close()
    open(path, "wb").write(data)
PY
device_pid=$!
cupsd -f -c "$q/etc/cupsd.conf" -s "$q/etc/cups-files.conf" &
cupsd_pid=$!
trap 'kill $cupsd_pid $device_pid 2>/dev/null || true' EXIT
export CUPS_SERVER=127.0.0.1:$cups_port
for _ in $(seq 1 100); do lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
FAX_QUEUE_BUILD="$(cd "$build" && pwd)" FAX_QUEUE_PREFIX="$q/faxdriver" CUPS_SERVERBIN="$q/serverbin" FAX_QUEUE_MODEL_DIR="$q/models" \
  "$root/tools/cups/install-queue" fax "socket://127.0.0.1:$device_port" | sed 's/^/      /'
# A Letter page of its own: a frame 18 points inside the paper's edges and a word in each corner.
cat > "$q/letter-size.ps" <<'PS'
%!PS
<< /PageSize [612 792] >> setpagedevice
1 setlinewidth 18 18 576 756 rectstroke
/Helvetica findfont 12 scalefont setfont
26 26 moveto (bottom left) show 510 26 moveto (bottom right) show
26 766 moveto (top left) show 530 766 moveto (top right) show
/Helvetica-Bold findfont 24 scalefont setfont 110 420 moveto (A Letter page on the A4 fax queue) show
showpage
PS
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA \
  -o "$q/letter-size.pdf" "$q/letter-size.ps"
lp -d fax -o phone=5550100 "$q/letter-size.pdf" | sed 's/^/      /'
for _ in $(seq 1 1200); do [ -s "$q/letter-size.fax" ] && break; sleep 0.1; done
echo "demo:    the device received $(stat -c %s "$q/letter-size.fax") bytes; faxview decodes the Letter page, whole on A4:"
"$build/bin/faxview" -o "$q/letter-size" "$q/letter-size.fax" | grep -E -- '->|job [0-9]' | sed 's/^/      /'
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$q/letter.pdf" "$root/samples/letter.ps"
FAXDRIVER_REGISTRY="$q/registry" TMPDIR="$q/frontend" \
  "$build/bin/coversetup" --address-book --picture "$(realpath "$out/sheet/logo.bmp")" --printer fax >/dev/null
FAXDRIVER_REGISTRY="$q/registry" TMPDIR="$q/frontend" ASAN_OPTIONS=detect_leaks=0 \
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/bin/faxsend" -d fax --fill "$q/letter.pdf" 2>/dev/null | sed 's/^/      /'
wait "$device_pid" || true
for _ in $(seq 1 100); do [ -z "$(lpstat -o fax 2>/dev/null)" ] && break; sleep 0.1; done
kill "$cupsd_pid" 2>/dev/null || true
wait "$cupsd_pid" 2>/dev/null || true
trap - EXIT
echo "demo:    the device received $(stat -c %s "$q/received.fax") bytes: one fax job that dials each receiver once,"
echo "demo:    the cover page, then the letter's pages; faxview decodes it:"
"$build/bin/faxview" -o "$q/received" "$q/received.fax" | grep -E -- '->|job [0-9]' | sed 's/^/      /'
