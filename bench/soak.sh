#!/usr/bin/env bash
# Soak test of the built program: looped playback of a music-like file on a JACK dummy server
# while the playback speed changes every second and the analyzer view every few seconds, driven
# through the program's own keyboard shortcuts on a virtual display of its own.
#
#   bash bench/soak.sh [seconds]      # default 600; the test suite runs it for 60
#
# Fails (exit 1) when the resident size grows beyond the bound below, when the log holds a FAULT
# line, when the program crashes, stops answering its keys, or does not end with exit code 0 on
# a close request. Everything it starts (display, JACK server, program) it stops by process id.
#
# Environment: QUORVEL_APP the program to run (default: the one under build/), QUORVEL_SOAK_KEEP=1
# keeps the work folder (fixture, home, logs) for a look afterwards.
set -uo pipefail

duration="${1:-600}"
root="$(cd "$(dirname "$0")/.." && pwd)"

# The resident size may grow by at most this much between the settled start and the end. The
# settled program holds the whole file's analysis (waveform, spectrogram, loudness), the images
# of the views and the framework's caches, about 200 MB; between samples it moves by about 1 MB of
# allocator slack. A leak worth catching is far bigger: one lost view image (the 1600 x 900
# window's analyzer, about 1500 x 700 pixels x 4 bytes = 4 MB) per view switch is 80 MB in a 60 s
# run, and 1 KB lost per audio block (94 blocks a second) is 5.6 MB a minute, 56 MB in ten. So:
# 20 MB, or 10 % of the settled size when that is larger.
growth_mb_floor=20
growth_percent=10

# Which FAULT lines are expected: none. The file is a clean WAV opened from the command line, the
# device is the JACK server's own, the settings file is well-formed, the speed stays between
# half and double (far inside the engine's range) and no other process or network is involved;
# every FAULT the program can write in this run (device, file, analysis, lock, crash) is a fault.
# (An extended regular expression of the expected ones would go here; empty matches nothing.)
expected_faults_regex=''

python="/usr/bin/python3"
[ -x "$python" ] || python="python3"

fail() { echo "SOAK FAILED: $*"; status=1; }
status=0

if ! [[ "$duration" =~ ^[0-9]+$ ]] || [ "$duration" -lt 10 ]; then
    echo "usage: bash bench/soak.sh [seconds >= 10]" >&2
    exit 2
fi

app="${QUORVEL_APP:-}"
if [ -z "$app" ]; then
    app="$(find "$root/build/Quorvel_artefacts" -type f -name Quorvel -perm -u+x 2>/dev/null | head -n 1)"
fi
if [ -z "$app" ] || [ ! -x "$app" ]; then
    echo "The program is not built: run 'bash scripts/build.sh' (or set QUORVEL_APP)." >&2
    exit 2
fi
for tool in Xvfb xdotool jackd jack_wait sox; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (bash scripts/setup.sh installs it)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-soak.XXXXXX")"
xvfb_pid="" jack_pid="" app_pid=""

cleanup()
{
    # Only what this script started, by its process id.
    [ -n "$app_pid" ] && kill -0 "$app_pid" 2> /dev/null && kill -KILL "$app_pid" 2> /dev/null
    [ -n "$jack_pid" ] && kill -TERM "$jack_pid" 2> /dev/null && wait "$jack_pid" 2> /dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
    if [ "${QUORVEL_SOAK_KEEP:-0}" = 1 ]; then
        echo "Work folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# What a window manager would do for the program's window (bench/x11.py).
x11()
{
    "$python" "$root/bench/x11.py" "$@"
}

# --- A display of our own: the server picks a free number and writes it to the descriptor.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
x11 intern || { echo "could not prepare the display" >&2; exit 1; }

# --- A JACK server of our own with the dummy driver: a real-time clock, no sound card.
# Synchronous mode keeps a busy machine from dropping the program's blocks.
export JACK_DEFAULT_SERVER="quorvel_soak_$$"
jackd --no-realtime -S -t 2000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
jack_pid=$!
jack_wait -w -t 10 > /dev/null 2>&1 || { cat "$work/jackd.log"; echo "jackd did not start" >&2; exit 1; }

# --- The file: 24 s of a music-like stereo signal: a phrase of eight plucked notes, a fifth
# apart between the channels, repeated six times over soft pink noise.
wav="$work/music.wav"
make_music()
{
    local i=0 notes
    for notes in "A2 E3" "C3 G3" "E3 B3" "A3 E4" "F2 C3" "A2 E3" "C3 G3" "G2 D3"; do
        set -- $notes
        sox -n -r 48000 -b 24 -c 2 "$work/note$i.wav" synth 0.5 pluck "$1" pluck "$2" || return 1
        i=$((i + 1))
    done
    sox "$work"/note?.wav "$work/phrase.wav" repeat 5 \
        && sox -n -r 48000 -b 24 -c 2 "$work/noise.wav" synth 24 pinknoise vol 0.05 \
        && sox -m "$work/phrase.wav" "$work/noise.wav" "$wav" norm -3
}
make_music || { echo "sox could not make the test file" >&2; exit 1; }

# --- The program's own home: settings that choose the JACK server's outputs, loop and play
# what opens, and skip the welcome screen.
home="$work/home"
settings_dir="$home/.config/Ferrant_Audio/Quorvel"
log_dir="$settings_dir/log"
mkdir -p "$settings_dir" "$home/run"
chmod 700 "$home/run"
cat > "$settings_dir/Quorvel.settings" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audio_device_state" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioDeviceRate=&quot;48000&quot; audioDeviceBufferSize=&quot;512&quot;/&gt;"/>
  <VALUE name="auto_play" val="1"/>
  <VALUE name="loop" val="1"/>
  <VALUE name="show_welcome" val="0"/>
  <VALUE name="main_window_size" val="40 40 1600 900"/>
</PROPERTIES>
EOF

log_file() { ls "$log_dir"/kor_log_2*.txt 2> /dev/null | head -n 1; }
log_count()
{
    local f
    f="$(log_file)"
    if [ -n "$f" ]; then grep -a -c -F "$1" "$f"; else echo 0; fi
}

HOME="$home" XDG_RUNTIME_DIR="$home/run" "$app" "$wav" > "$work/program.out" 2>&1 &
app_pid=$!

started=$(date +%s)
window=""
while [ -z "$window" ] && [ $(($(date +%s) - started)) -lt 60 ]; do
    kill -0 "$app_pid" 2> /dev/null || break
    window="$(xdotool search --onlyvisible --pid "$app_pid" --name '^Quorvel$' 2> /dev/null | head -n 1)"
    [ -n "$window" ] || sleep 0.2
done
if [ -z "$window" ]; then
    cat "$work/program.out"
    echo "SOAK FAILED: no window titled Quorvel appeared" >&2
    exit 1
fi
until [ "$(log_count "GUI synchronised.")" -ge 1 ]; do
    kill -0 "$app_pid" 2> /dev/null || { echo "SOAK FAILED: the program ended while opening the file" >&2; exit 1; }
    [ $(($(date +%s) - started)) -lt 60 ] || { echo "SOAK FAILED: the file did not open within 60 s" >&2; exit 1; }
    sleep 0.2
done

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status" 2> /dev/null; }
threads() { awk '/^Threads:/ { print $2 }' "/proc/$app_pid/status" 2> /dev/null; }
fds() { ls "/proc/$app_pid/fd" 2> /dev/null | wc -l; }

# Keys go to the focused window; without a window manager the script gives the focus itself.
press()
{
    timeout 10 xdotool windowfocus --sync "$window" 2> /dev/null
    timeout 10 xdotool key "$1"
}

# Each speed key the message thread must answer with its log line within 10 s. Three keys in a
# row without an answer (over 30 s) are a hung program, and fail the run here rather than at the
# end. A single key without an answer is counted and printed, not failed: about one key in a few
# hundred, sent by xdotool just after a view switch, is not acted on, and whether the synthetic
# input or the program loses it is not known yet.
speed_keys=0
lost_keys=0
unanswered_in_a_row=0
speed_step()
{
    local before
    before="$(log_count "Setting playback speed [")"
    press "$1"
    speed_keys=$((speed_keys + 1))
    for _ in $(seq 100); do
        if [ "$(log_count "Setting playback speed [")" -gt "$before" ]; then
            unanswered_in_a_row=0
            return 0
        fi
        kill -0 "$app_pid" 2> /dev/null || return 1
        sleep 0.1
    done
    lost_keys=$((lost_keys + 1))
    unanswered_in_a_row=$((unanswered_in_a_row + 1))
    echo "No answer to speed key $speed_keys ($1) within 10 s"
    [ "$unanswered_in_a_row" -lt 3 ]
}

# Speed walks in semitone steps up to +12 (double speed), down to -12 (half speed) and back, so
# the loop wraps at every speed; the views go round waveform, spectrogram, mixed, spectrum,
# loudness and distribution (F1 to F6).
semitones=0
direction=1
next_speed()
{
    if [ "$semitones" -ge 12 ]; then direction=-1; elif [ "$semitones" -le -12 ]; then direction=1; fi
    semitones=$((semitones + direction))
    if [ "$direction" -gt 0 ]; then speed_step apostrophe; else speed_step semicolon; fi
}
views=(F1 F2 F3 F4 F5 F6)

# Settle: the file's analysis finishes and every view is shown once, so the start sample holds
# what the views and caches keep for good.
for view in "${views[@]}"; do
    press "$view"
    next_speed || { fail "the program ended, or answered no speed key for 30 s, while settling"; break; }
    sleep 1
done
sleep 2

start_rss="$(rss_kb)"
start_threads="$(threads)"
start_fds="$(fds)"
[ -n "$start_rss" ] || fail "the program ended while settling"

samples=()
sample_every=$((duration / 10))
[ "$sample_every" -ge 5 ] || sample_every=5
soak_start=$(date +%s)
last_sample=$soak_start
view_index=0
last_view=$soak_start
samples+=("0 $start_rss $start_threads $start_fds")

echo "Soak: $duration s of looped playback on JACK server $JACK_DEFAULT_SERVER, display $DISPLAY, program pid $app_pid"

while [ "$status" -eq 0 ]; do
    now=$(date +%s)
    elapsed=$((now - soak_start))
    [ "$elapsed" -lt "$duration" ] || break
    kill -0 "$app_pid" 2> /dev/null || { fail "the program ended during the soak"; break; }

    if [ $((now - last_view)) -ge 3 ]; then
        view_index=$(((view_index + 1) % ${#views[@]}))
        press "${views[$view_index]}"
        last_view=$now
    fi
    next_speed || { fail "the program ended, or answered no speed key for 30 s (hung)"; break; }

    if [ $((now - last_sample)) -ge "$sample_every" ]; then
        samples+=("$elapsed $(rss_kb) $(threads) $(fds)")
        last_sample=$now
    fi
    sleep 1
done

end_rss="$(rss_kb)"
end_threads="$(threads)"
end_fds="$(fds)"
end_elapsed=$(($(date +%s) - soak_start))
[ -n "$end_rss" ] && samples+=("$end_elapsed $end_rss $end_threads $end_fds")

mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
echo
printf "%8s %12s %8s %6s\n" "time(s)" "VmRSS(MB)" "threads" "fds"
for s in "${samples[@]}"; do
    read -r t r th fd <<< "$s"
    printf "%8s %12s %8s %6s\n" "$t" "$(mb "$r")" "$th" "$fd"
done
echo

if [ -n "$start_rss" ] && [ -n "$end_rss" ]; then
    bound_kb=$((start_rss * growth_percent / 100))
    [ "$bound_kb" -ge $((growth_mb_floor * 1024)) ] || bound_kb=$((growth_mb_floor * 1024))
    echo "Resident size: start $(mb "$start_rss") MB, end $(mb "$end_rss") MB," \
         "growth $(mb $((end_rss - start_rss))) MB (bound $(mb "$bound_kb") MB)"
    [ $((end_rss - start_rss)) -le "$bound_kb" ] || fail "the resident size grew beyond the bound"
    # Threads and open files come and go with the views' work, but do not pile up.
    [ $((end_fds - start_fds)) -le 16 ] || fail "open file descriptors grew from $start_fds to $end_fds"
    [ $((end_threads - start_threads)) -le 4 ] || fail "threads grew from $start_threads to $end_threads"
fi
echo "Speed keys sent: $speed_keys, speed changes logged: $(log_count "Setting playback speed ["), unanswered: $lost_keys"

# --- Close request, then the exit code.
if kill -0 "$app_pid" 2> /dev/null; then
    x11 close "$window" || fail "the close request could not be sent"
    for _ in $(seq 300); do
        kill -0 "$app_pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2> /dev/null; then
        fail "the program did not end within 30 s of the close request"
        # The crash handler's stack trace in the log shows where it hung; a stopped process
        # takes only the kill.
        kill -ABRT "$app_pid" 2> /dev/null
        for _ in $(seq 50); do
            kill -0 "$app_pid" 2> /dev/null || break
            sleep 0.1
        done
        kill -KILL "$app_pid" 2> /dev/null
    fi
fi
wait "$app_pid"
exit_code=$?
app_pid=""
echo "Exit code: $exit_code"
[ "$exit_code" -eq 0 ] || fail "the program ended with exit code $exit_code"

# --- The log: FAULT lines other than the expected ones.
log="$(log_file)"
if [ -z "$log" ]; then
    fail "the program wrote no log"
else
    faults="$(grep -a 'FAULT!|' "$log")"
    [ -z "$expected_faults_regex" ] || faults="$(grep -a -v -E "$expected_faults_regex" <<< "$faults")"
    if [ -n "$faults" ]; then
        echo "$faults"
        fail "the log holds unexpected FAULT lines"
    else
        echo "FAULT lines in the log: none unexpected"
    fi
fi

if [ "$status" -ne 0 ] && [ -n "$log" ]; then
    echo "--- last lines of the program's log"
    tail -n 40 "$log"
fi
[ "$status" -eq 0 ] && echo "SOAK PASSED"
exit "$status"
