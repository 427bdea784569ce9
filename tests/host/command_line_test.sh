#!/bin/sh
# The quadrovex command line from outside: exit statuses, messages on
# standard error, and no file written when nothing may run.
# Usage: command_line_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
require_tools script
in_scratch_folder

# expect STATUS COMMAND...: runs the command, output in out.txt and err.txt
expect() {
    want=$1
    shift
    "$@" >out.txt 2>err.txt
    got=$?
    [ "$got" -eq "$want" ] || fail "$* -> status $got, wanted $want; stderr: $(cat err.txt)"
}

no_files_written() {
    for f in tones.txt sound.wav shot.png vram.bin text.txt stats.json; do
        [ ! -e "$f" ] || fail "$1 wrote $f"
    done
}

outputs="--tones tones.txt --wav sound.wav --snapshot end:shot.png --vram 0:vram.bin --textscreen end:text.txt --stats stats.json"

expect 0 "$bin" --help
for option in --headless --keys --clock --until --tones --wav --snapshot --vram --textscreen --record --replay \
    --video --video-size --quiet --stats --scale --fullscreen --square-pixels --integer-scaling --area-scaling --volume --mute \
    --version; do
    grep -q -- "$option" out.txt || fail "--help does not list $option"
done
# Every option but --help and --version says its default.
grep -- '^  --' out.txt | grep -v -- '--help\|--version' | grep -v 'default' |
    while read -r line; do echo "FAIL: --help gives no default: $line"; done | grep . && failures=$((failures + 1))
expect 0 "$bin" --version
[ "$(cat out.txt)" = "quadrovex 1.0.0" ] || fail "--version printed '$(cat out.txt)'"

# Bad options: status 2, a message, nothing written.
for bad in "--bogus" "--until" "--until 12.5" "--until -1" "--clock abc" "--clock 4294967296" \
    "--snapshot 100" "--snapshot soon:x.png" "--vram 100:" "--scale 0" "--scale 17" "--scale x" \
    "--volume 101" "--volume -1" "--volume loud" "--volume" "stray" \
    "--record" "--replay" "--replay missing.qvxj" "--scale 0x3" "--volume 0x10" "--until 100000000001" \
    "--snapshot 100000000001:x.png" "--video" "--video-size 640" "--video-size 641x480" \
    "--video-size 0x0" "--video-size 8192x8192" "--video-size -640x480" "--video-size 0x640x480"; do
    # shellcheck disable=SC2086
    expect 2 "$bin" --headless $outputs $bad
    [ -s err.txt ] || fail "'$bad' gave no message"
    no_files_written "'$bad'"
done

# An empty value is no value: refused, not taken as "not given"; and a
# number is plain digits, with no blank before it.
for option in --keys --replay --record --tones --wav --snapshot --video --video-size --stats --clock --until --scale \
    --volume; do
    expect 2 "$bin" --headless --vram 0:vram.bin --textscreen end:text.txt "$option" ""
    grep -q -- "$option: the value is empty" err.txt || fail "$option '': '$(cat err.txt)'"
    no_files_written "$option ''"
done
for option in --scale --volume --until; do
    # shellcheck disable=SC2086
    expect 2 "$bin" --headless $outputs "$option" " 3"
    grep -q -- "$option: ' 3' is not a whole number" err.txt || fail "$option ' 3': '$(cat err.txt)'"
done

# The window's options have no window to act on in a headless run, which
# says so once and runs as without them.
printf '100 tap Space\n200 tap Q\n' >keys.txt
expect 0 "$bin" --headless --keys keys.txt --clock 0 --tones tones.txt
mv tones.txt plain_tones.txt
expect 0 "$bin" --headless --keys keys.txt --clock 0 --tones tones.txt --scale 2 --fullscreen --square-pixels \
    --integer-scaling --area-scaling --volume 10 --mute
[ "$(cat err.txt)" = "quadrovex: --headless ignores the window's options --scale, --fullscreen, --square-pixels, \
--integer-scaling, --area-scaling, --volume, --mute" ] || fail "the window's options headless: '$(cat err.txt)'"
cmp -s tones.txt plain_tones.txt || fail "the window's options changed a headless run"
expect 0 "$bin" --headless --keys keys.txt --clock 0 --mute
[ "$(cat err.txt)" = "quadrovex: --headless ignores the window's options --mute" ] || fail "--headless --mute: '$(cat err.txt)'"
rm -f tones.txt plain_tones.txt

# A bad key script names its file and line.
printf '100 tap Space\n# comment\n200 tap Foo\n' >keys.txt
# shellcheck disable=SC2086
expect 2 "$bin" --headless --keys keys.txt $outputs
[ "$(cat err.txt)" = "keys.txt:3: unknown key 'Foo'" ] || fail "bad key script: '$(cat err.txt)'"
no_files_written "a bad key script"
expect 2 "$bin" --headless --keys missing.txt
grep -q "missing.txt" err.txt || fail "a missing key script is not named: $(cat err.txt)"

# A whole game: start, quit at once, the report on standard output.
printf '100 tap Space\n200 tap Q\n' >keys.txt
# shellcheck disable=SC2086
expect 0 "$bin" --headless --keys keys.txt --clock 0 $outputs
[ "$(cat out.txt)" = "Score = [ 0 ], Your Damage = [ 0 ]" ] || fail "standard output: '$(cat out.txt)'"
for f in tones.txt sound.wav shot.png text.txt; do
    [ -s "$f" ] || fail "a whole game left $f missing"
done
# Its real-time figures: the virtual time it ran, the process's own; no
# presents and no sound device headless.
python3 - stats.json <<'CHECK' || fail "stats.json: $(cat stats.json)"
import json, sys
stats = json.load(open(sys.argv[1]))
assert stats["front_end"] == "headless"
pacing = stats["pacing"]
assert pacing["virtual_s"] > 4 and pacing["wall_s"] > 0
assert abs(pacing["ratio"] - pacing["virtual_s"] / pacing["wall_s"]) <= 1e-5 * pacing["ratio"]
assert stats["present"]["count"] is None and stats["present"]["lateness_ms"] == {"p50": None, "p99": None, "max": None}
audio = stats["audio"]
assert audio["device"] is None and audio["latency_ms"] == {"p50": None, "p99": None} and audio["empty_buffers"] is None
assert 0 < stats["cpu"]["process_share"] and stats["peak_rss_mib"] > 0
CHECK
expect 2 "$bin" --headless --keys keys.txt --stats tones.txt --tones ./tones.txt
grep -q -- "--tones ./tones.txt and --stats tones.txt name the same file" err.txt || fail "--stats over --tones: $(cat err.txt)"
[ "$(wc -c <vram.bin)" -eq 64768 ] || fail "vram dump is $(wc -c <vram.bin) bytes"
grep -qv '^[0-9][0-9]* [0-9][0-9]*$' tones.txt && fail "tones.txt has a line that is not '<us> <hz>'"
cp tones.txt first_tones.txt
# shellcheck disable=SC2086
expect 0 "$bin" --headless --keys keys.txt --clock 0 $outputs
cmp -s tones.txt first_tones.txt || fail "the same run logged different tones"

# Cut runs: status 3, a message, the end files still written.
rm -f text.txt
expect 3 "$bin" --headless --clock 0 --textscreen end:text.txt
grep -q "input ended while the program waited for a key" err.txt || fail "input ended: '$(cat err.txt)'"
[ -s text.txt ] || fail "a cut run did not write its end dump"
expect 3 "$bin" --headless --keys keys.txt --clock 0 --until 1000
[ -s err.txt ] || fail "--until gave no message"
# A dump whose instant the run never reaches: named, the status the run's.
rm -f vram.bin shot.png
expect 3 "$bin" --headless --keys keys.txt --clock 0 --until 1000 --vram 500:vram.bin --vram 5000:late.bin \
    --snapshot 2000:shot.png
[ -s vram.bin ] || fail "--vram 500 inside the run was not written"
grep -q '^quadrovex: --vram 5000:late.bin not written: the run ended at 1000 ms$' err.txt ||
    fail "--vram 5000 after the run's end is not named: '$(cat err.txt)'"
grep -q '^quadrovex: --snapshot 2000:shot.png not written: the run ended at 1000 ms$' err.txt ||
    fail "--snapshot 2000 after the run's end is not named: '$(cat err.txt)'"
[ "$(wc -l < err.txt)" -eq 3 ] || fail "a cut run with unreached dumps said more: '$(cat err.txt)'"
{ [ -e late.bin ] || [ -e shot.png ]; } && fail "a dump the run never reached was written"

# A file that cannot be written: named, status 1.
expect 1 "$bin" --headless --keys keys.txt --clock 0 --tones no/such/dir/tones.txt
grep -q "no/such/dir/tones.txt" err.txt || fail "unwritable file not named: '$(cat err.txt)'"

# A video of no known kind is a bad option; a size with no video is refused.
rm -f tones.txt sound.wav shot.png vram.bin text.txt stats.json
# shellcheck disable=SC2086
expect 2 "$bin" --headless --keys keys.txt --clock 0 $outputs --video game.avi
grep -q -- "--video game.avi: the name must end in .mp4, .webm, .mkv or .gif" err.txt ||
    fail "--video game.avi: '$(cat err.txt)'"
no_files_written "--video game.avi"
# shellcheck disable=SC2086
expect 2 "$bin" --headless --keys keys.txt --clock 0 $outputs --video-size 640x480
grep -q -- "--video-size is the size of a --video, and none is asked for" err.txt ||
    fail "--video-size without --video: '$(cat err.txt)'"
no_files_written "--video-size without --video"
# A video that cannot be made (here its folder missing; so too FFmpeg's
# libraries or an encoder missing) is one output not written, as a picture
# without libpng is: named, status 1, no file under its name, and the run
# played with every other output written.
# shellcheck disable=SC2086
expect 1 "$bin" --headless --keys keys.txt --clock 0 $outputs --video no/such/dir/game.mp4
[ "$(cat err.txt)" = "quadrovex: cannot write no/such/dir/game.mp4: No such file or directory" ] ||
    fail "--video no/such/dir/game.mp4: '$(cat err.txt)'"
[ "$(cat out.txt)" = "Score = [ 0 ], Your Damage = [ 0 ]" ] || fail "the run did not play: '$(cat out.txt)'"
for f in tones.txt sound.wav shot.png vram.bin text.txt stats.json; do
    [ -s "$f" ] || fail "beside a video that cannot be made, $f was not written"
done
# A disk that fills while the video is written (here a limit on the size
# of a file): named, status 1, and neither the video nor its temporary left.
# shellcheck disable=SC2016
expect 1 sh -c 'trap "" XFSZ; ulimit -f 100; exec "$0" "$@"' "$bin" --headless --keys keys.txt --clock 0 --video big.mkv
grep -q "cannot write big.mkv: File too large" err.txt || fail "a full disk under --video: '$(cat err.txt)'"
ls big.mkv* >/dev/null 2>&1 && fail "a full disk under --video left $(ls big.mkv*)"
# On a terminal (here script's), the progress bar's line is ended before
# the program's own output, and the bar goes on below it.
script -qec "'$bin' --headless --keys keys.txt --clock 0 --video bar.gif" /dev/null >tty.txt
grep -q "Score = \[ 0 \]" tty.txt || fail "no report line on the terminal: $(cat -v tty.txt)"
grep -q "elapsed.*Score" tty.txt && fail "the report went onto the progress bar's line: $(cat -v tty.txt)"
grep -q "video 100%" tty.txt || fail "no finished bar on the terminal: $(cat -v tty.txt)"
# Made, with no progress bar when standard error is no terminal.
expect 0 "$bin" --headless --keys keys.txt --clock 0 --video game.gif
if [ ! -s game.gif ] || [ -s err.txt ]; then
    fail "--video game.gif: $(ls game.gif 2>&1), stderr '$(cat err.txt)'"
fi
# On a terminal (script's pseudo-terminal), the bar, drawn over itself and
# full at the end; none with --quiet.
on_terminal() {
    script -qfec "$*" /dev/null </dev/null >terminal.txt 2>&1 || fail "$* on a terminal: status $?: $(cat terminal.txt)"
}
on_terminal "'$bin' --headless --keys keys.txt --clock 0 --video game.gif"
bar="$(printf '\r')video 100% \[########################\] [0-9.]* s of [0-9.]* s, [0-9.]* s elapsed$(printf '\033')\[K"
grep -q "$bar" terminal.txt || fail "no full progress bar on a terminal: $(od -c terminal.txt | head -20)"
on_terminal "'$bin' --headless --keys keys.txt --clock 0 --video game.gif --quiet"
grep -q 'video\|\[K' terminal.txt && fail "a progress bar with --quiet: $(od -c terminal.txt | head -20)"

finish "all command-line checks passed"
