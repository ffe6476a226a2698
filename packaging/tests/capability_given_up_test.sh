#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copies of portprobe with raised rights, started by an unprivileged user as an attacker on a
# shared machine would start them:
# - a copy with cap_sys_rawio has given the capability up before Qt loads anything: a style
#   plugin beside it, named in QT_STYLE_OVERRIDE, finds no capability, nor does /proc/PID/status
#   of the running program, and SIGTERM ends it with status 0;
# - with QT_QPA_PLATFORM=vnc:port=N it opens no listening socket;
# - a setuid and a setgid copy end with status 1 and the message, before any window;
# - a capable copy in a folder that others may write ends with status 1 and names the folder.
# Granting a capability and set-id bits to another user takes root: run as anyone else, the test
# is skipped.
# Usage: capability_given_up_test.sh BIN_DIR SOURCE_DIR STYLE_PROBE_PLUGIN
set -euo pipefail
bin="$1"
source_dir="$2"
style_probe="$3"
. "$source_dir/packaging/tests/capable_copy_scratch.sh"
# A case that fails says so and the others still run.
failed=0
bad() { echo "FAIL: $*" >&2; failed=1; }

# copy NAME: portprobe and Ravelio.DLL in a folder of root's of that name.
copy() {
  install -d -m 0755 "$scratch/$1"
  install -m 0755 "$bin/portprobe" "$bin/Ravelio.DLL" "$scratch/$1/"
}

# "${as_user[@]}" COMMAND...: runs it as nobody with a user's PATH and only the settings given,
# in the same process (no shell in between), so that $! is the program's pid.
as_user=()

# listening PORT: whether some socket listens on that TCP port.
listening() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v port=":$hex" '$2 ~ port"$" && $4 == "0A" { found = 1 } END { exit !found }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

. "$source_dir/scripts/xsession.sh"
start_x
trap 'stop_x; rm -rf "$scratch"' EXIT
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups
  env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$scratch/home" DISPLAY="$DISPLAY"
  ASAN_OPTIONS=detect_leaks=0)

# --- a capable copy gives the capability up before Qt, and ends cleanly on SIGTERM ------------
copy capable
mkdir -p "$scratch/capable/styles"
install -m 0755 "$style_probe" "$scratch/capable/styles/"
"$setcap" cap_sys_rawio+ep "$scratch/capable/portprobe"
vnc_port=$((5900 + RANDOM % 1000))
while listening "$vnc_port"; do vnc_port=$((vnc_port + 1)); done

# run_capable NAME SETTING...: starts the capable copy as nobody with the settings, waits for its
# window (or a socket on vnc_port, or its end), notes its capabilities and whether vnc_port
# listens, ends it with SIGTERM and notes its status; standard error goes to NAME.err.
run_capable() {
  local name=$1 pid
  shift
  "${as_user[@]}" "$@" "$scratch/capable/portprobe" 2>"$scratch/$name.err" &
  pid=$!
  id=""
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --pid "$pid" --name '^PortProbe$' 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    listening "$vnc_port" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  status_now=$(grep -E '^Cap(Prm|Eff):' "/proc/$pid/status" 2>/dev/null || true)
  listening "$vnc_port" && vnc=listens || vnc=quiet
  kill "$pid" 2>/dev/null || true
  set +e
  wait "$pid"
  end_status=$?
  set -e
  cat "$scratch/$name.err"
}

run_capable style QT_STYLE_OVERRIDE=orvaldstyleprobe
if ! grep -q 'runs with raised rights' "$scratch/style.err" &&
  ! grep -q 'style probe: CapEff:.*[1-9a-f]' "$scratch/style.err"; then
  skip "the file capability does not take effect here (a file system mounted nosuid?)"
fi
if [ -z "$id" ]; then
  bad "the capable copy showed no window"
elif grep -q 'style probe: CapEff:.*[1-9a-f]' "$scratch/style.err"; then
  bad "the style plugin beside the capable copy ran with a capability"
elif ! echo "$status_now" | grep -q '^CapEff:[[:space:]]*0000000000000000$' ||
  ! echo "$status_now" | grep -q '^CapPrm:[[:space:]]*0000000000000000$'; then
  bad "the running capable copy still holds capabilities: $status_now"
elif ! grep -q 'given up at start' "$scratch/style.err"; then
  bad "the capable copy did not say it gave up the capability"
else
  echo "ok: the capable copy holds no capability once Qt runs (style plugin: $(grep -c 'style probe: CapEff' "$scratch/style.err") look)"
fi
# A capable copy cannot read its own /proc/self/environ (the kernel makes it non-dumpable), so a
# sanitizer build's LeakSanitizer takes no options from the environment there and reports what
# the system's libraries keep at exit: an exit all the same, not death by the signal.
sanitized=0
ldd "$bin/portprobe" 2>/dev/null | grep -q 'libasan' && sanitized=1
if [ "$end_status" -eq 0 ] || { [ "$sanitized" -eq 1 ] && [ "$end_status" -lt 128 ]; }; then
  echo "ok: SIGTERM ends it through exit, status $end_status"
else
  bad "SIGTERM ended the capable copy with status $end_status, not 0"
fi

run_capable vnc QT_QPA_PLATFORM="vnc:port=$vnc_port"
if [ "$vnc" = quiet ]; then
  echo "ok: QT_QPA_PLATFORM=vnc:port=$vnc_port opened no listening socket"
else
  bad "the capable copy listens on TCP port $vnc_port (QT_QPA_PLATFORM=vnc)"
fi

# --- set-id copies are refused before Qt ------------------------------------------------------
copy setuid
chmod u+s "$scratch/setuid/portprobe"
copy setgid
chgrp root "$scratch/setgid/portprobe"
chmod g+s "$scratch/setgid/portprobe"
for kind in setuid setgid; do
  set +e
  "${as_user[@]}" timeout -k 5 30 "$scratch/$kind/portprobe" 2>"$scratch/$kind.err"
  status=$?
  set -e
  cat "$scratch/$kind.err"
  if [ "$status" -ne 1 ]; then
    bad "the $kind copy ended with status $status, not 1"
  elif ! grep -q "^portprobe: this copy is $kind .*setcap cap_sys_rawio+ep" "$scratch/$kind.err"; then
    bad "the $kind copy did not say why it refuses to start and what to do instead"
  elif grep -q 'FATAL: The application\|runs with raised rights' "$scratch/$kind.err"; then
    bad "the $kind copy went on past the refusal"
  else
    echo "ok: the $kind copy ends with status 1 and says why"
  fi
done

# --- a capable copy in a folder others may write is refused -----------------------------------
copy open
chmod 0777 "$scratch/open"
"$setcap" cap_sys_rawio+ep "$scratch/open/portprobe"
set +e
"${as_user[@]}" timeout -k 5 30 "$scratch/open/portprobe" 2>"$scratch/open.err"
status=$?
set -e
cat "$scratch/open.err"
if [ "$status" -ne 1 ]; then
  bad "the capable copy in a folder others may write ended with status $status, not 1"
elif ! grep -q "others may write the folder $scratch/open (owner root, mode 0777).*install -o root -m 0755.*setcap cap_sys_rawio+ep" \
  "$scratch/open.err"; then
  bad "the refusal does not name the folder, its owner and mode, and the install"
else
  echo "ok: a capable copy in a folder others may write refuses to start"
fi
exit "$failed"
