#!/bin/sh
# The window under Xvfb, driven by a key script: the story screen shows
# something, the game ends by itself with status 0, and it took at least as
# long on the wall as on the virtual clock; its --stats count its presents;
# the sound it played (through SDL's disk driver, into a file) is the
# game's, as the headless run of the same script has it.
# Usage: window_smoke_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# shellcheck source=tests/host/window_session.sh
. "$(dirname "$0")/window_session.sh"
require_tools xvfb-run import convert python3
in_scratch_folder

# Space starts the game; the q waits in the key buffer until the first frame.
printf '1500 tap Space\n1600 tap Q\n' >keys.txt
cat >session.sh <<SESSION
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$dir/sound.raw
start=\$(date +%s%N)
"$bin" --keys keys.txt --clock 0 --tones tones.txt --stats stats.json >out.txt 2>err.txt &
pid=\$!
# A screenshot that shows something: the window may take a while to
# appear (longer under the sanitizers).
await "a window that shows something" eval \
    'import -window root shot.png 2>/dev/null && [ "\$(convert shot.png -format %k info:)" -gt 1 ]'
ended status.txt
echo \$(( (\$(date +%s%N) - start) / 1000000 )) >elapsed_ms.txt
SESSION
in_display 1024x768 session.sh
[ "$failures" -eq 0 ] || exit 1

status=$(cat status.txt)
[ "$status" -eq 0 ] || { echo "FAIL: status $status: $(cat err.txt)"; exit 1; }
[ -e shot.png ] || { echo "FAIL: no screenshot was taken"; exit 1; }
colours=$(convert shot.png -format %k info:)
[ "$colours" -gt 1 ] || { echo "FAIL: the window showed a blank screen"; exit 1; }
last_tone_ms=$(($(tail -1 tones.txt | cut -d' ' -f1) / 1000))
elapsed_ms=$(cat elapsed_ms.txt)
[ "$elapsed_ms" -ge "$last_tone_ms" ] || { echo "FAIL: ran ahead of real time: $elapsed_ms ms for $last_tone_ms"; exit 1; }
python3 - stats.json <<'CHECK' || { echo "FAIL: stats.json: $(cat stats.json)"; exit 1; }
import json, sys
stats = json.load(open(sys.argv[1]))
assert stats["front_end"] == "window"
present = stats["present"]
assert present["count"] >= 1 and isinstance(present["vsync"], bool) and present["lead_ms"] >= 0
assert present["first_after_start_ms"] > 0
assert None not in present["lateness_ms"].values()
audio = stats["audio"]
assert audio["device"] == "disk" and audio["rate_hz"] == 48000 and audio["empty_buffers"] >= 0
assert stats["pacing"]["virtual_s"] > 1.6 and stats["cpu"]["process_share"] > 0 and stats["peak_rss_mib"] > 0
CHECK

"$bin" --headless --keys keys.txt --clock 0 --tones headless_tones.txt --wav headless.wav >/dev/null 2>&1
cmp -s tones.txt headless_tones.txt || { echo "FAIL: the window logged other tones than headless"; exit 1; }
device_ratio=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["audio"]["device_ratio"])' stats.json)
sound=$(python3 "$here/same_sound.py" sound.raw headless.wav tones.txt "$device_ratio") ||
    { echo "FAIL: the window's sound: $sound"; exit 1; }
echo "window smoke test passed: $colours colours, $elapsed_ms ms on the wall for $last_tone_ms ms of sound; $sound"
