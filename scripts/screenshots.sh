#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a screenshot of every window of the suite in a real X session (Xvfb with openbox) and
# writes them to docs/. Usage: scripts/screenshots.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The dev preset's packages include openbox, the window manager of the pictures.
"$root/scripts/setup.sh" dev
bin="$root/build/dev/bin"
docs="$root/docs"
mkdir -p "$docs"
. "$root/scripts/xsession.sh"
start_x

scratch="$(mktemp -d)"
export RAVELIO_PORTS="$scratch/ports"
export KEYBOARD_SUBTYPE=0
# lampboard keeps its port in the config folder: the user's own choice stays out of the pictures.
export XDG_CONFIG_HOME="$scratch/config"

# Starts a program from a folder in the background, by default the build's; the pid is in $last.
launch() { (cd "$2" && exec "${3:-$bin}/$1" >/dev/null 2>&1) & last=$!; }
finish() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

launch lampmeter "$bin/samples"; pid=$last
id=$(wait_window LAMPMETER)
shot "$id" "$docs/lampmeter.png"
xdotool windowfocus --sync "$id" key alt+f && sleep 0.3 && xdotool key r
chooser=$(wait_window 読込)
shot "$chooser" "$docs/lampmeter-chooser.png"
finish $pid

# The dial drawn at twice the density, as on a 200% screen.
(cd "$bin/samples" && QT_SCALE_FACTOR=2 exec "$bin/lampmeter" >/dev/null 2>&1) & pid=$!
shot "$(wait_window LAMPMETER)" "$docs/lampmeter-2x.png"
finish $pid

# Five lamps lit on lampboard's port, as lampmeter leaves them at a middle level.
# The library takes only a file of exactly 65536 bytes (or an empty one) for a space.
umask 077
truncate -s 65536 "$RAVELIO_PORTS"
printf '\x1f' | dd of="$RAVELIO_PORTS" bs=1 seek=$((0x378)) conv=notrunc status=none
launch lampboard "$bin"; pid=$last
shot "$(wait_window LAMPBOARD)" "$docs/lampboard.png"
finish $pid

launch portprobe "$bin"; pid=$last
shot "$(wait_window PortProbe)" "$docs/portprobe.png"
finish $pid

# A copy of keeper in a folder of its own: it reads no Keeper.ini left beside the build's keeper.
cp "$bin/keeper" "$scratch/keeper"
launch keeper "$scratch" "$scratch"; pid=$last
shot "$(wait_window IniFile)" "$docs/keeper.png"
finish $pid

launch caseflip "$bin"; pid=$last
shot "$(wait_window 文字の大小変換)" "$docs/caseflip.png"
finish $pid

launch sinceboot "$bin"; pid=$last
id=$(wait_window GetTickCount)
shot "$id" "$docs/sinceboot.png"
xdotool windowfocus --sync "$id" key Return
shot "$(wait_window sinceboot)" "$docs/sinceboot-message.png"
finish $pid

launch modelguess "$bin"; pid=$last
shot "$(wait_window modelguess)" "$docs/modelguess.png"
finish $pid

launch plotframe "$bin"; pid=$last
id=$(wait_window Plotframe)
# The draw button, "描画", sits at 3840, 2310 twips in the client area.
xdotool mousemove --window "$id" 270 165 click 1
sleep 0.5
shot "$id" "$docs/plotframe.png"
finish $pid

rm -rf "$scratch"
echo "Screenshots written to $docs"
