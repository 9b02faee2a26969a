#!/usr/bin/env bash
# CPU of the started program against a lean player, mpv, on the same JACK dummy server and the
# same virtual display, in two states:
#   idle      the window open, no file (mpv: --idle --force-window, its empty window)
#   playing   a 48 kHz 16-bit stereo WAV looped from the command line (mpv: the same file looped,
#             audio only)
# Runs alternate in pairs (ours then mpv, mpv then ours, ...). Each run settles for a few seconds
# after its window (or its JACK client) appears, then its CPU time (user + system, all threads,
# from /proc/PID/stat) is read over a fixed window. Our runs also record the CPU of each thread
# (from /proc/PID/task/*/schedstat), by thread name.
#
#   bash bench/whole_program.sh RESULTS_DIR [PAIRS]      default 3 pairs per state
#
# Writes RESULTS_DIR/WholeProgramBench.json (the shape of the Google Benchmark results that
# scripts/bench_table.py reads: per state the medians ours_pct and mpv_pct, in percent of one
# core, and ratio = mpv_pct / ours_pct) and RESULTS_DIR/WholeProgramBench.log with every run and
# the per-thread figures. Everything it starts (display, JACK server, programs) it stops by id.
#
# Environment: QUORVEL_APP the program (default: the one under build/), QUORVEL_CPU_WINDOW the
# seconds of each reading (default 15), QUORVEL_CPU_SETTLE the seconds before it (default 8).
set -uo pipefail

results="${1:?usage: bash bench/whole_program.sh RESULTS_DIR [PAIRS]}"
pairs="${2:-3}"
window_s="${QUORVEL_CPU_WINDOW:-15}"
settle_s="${QUORVEL_CPU_SETTLE:-8}"
root="$(cd "$(dirname "$0")/.." && pwd)"
python="/usr/bin/python3"
[ -x "$python" ] || python="python3"
mkdir -p "$results"
log="$results/WholeProgramBench.log"
: > "$log"
start_load="$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' ',')"

app="${QUORVEL_APP:-}"
[ -n "$app" ] || app="$(find "$root/build/Quorvel_artefacts" -type f -name Quorvel -perm -u+x 2> /dev/null | head -n 1)"
if [ -z "$app" ] || [ ! -x "$app" ]; then
    echo "The program is not built: run 'bash scripts/build.sh' (or set QUORVEL_APP)." >&2
    exit 2
fi
for tool in Xvfb xdotool jackd jack_wait jack_lsp mpv sox; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (scripts/bench.sh installs it)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-cpu.XXXXXX")"
xvfb_pid="" jack_pid="" run_pid=""

cleanup()
{
    # Only what this script started, by its process id; clients before their server.
    [ -n "$run_pid" ] && kill -0 "$run_pid" 2> /dev/null && kill -KILL "$run_pid" 2> /dev/null && wait "$run_pid" 2> /dev/null
    [ -n "$jack_pid" ] && kill -TERM "$jack_pid" 2> /dev/null && wait "$jack_pid" 2> /dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- A display of our own.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

# What a window manager would do for the program's window (bench/x11.py).
x11()
{
    "$python" "$root/bench/x11.py" "$@"
}
x11 intern || { echo "could not prepare the display" >&2; exit 1; }

# --- A JACK server of our own with the dummy driver: a real-time clock, no sound card.
export JACK_DEFAULT_SERVER="quorvel_cpu_$$"
jackd --no-realtime -S -t 2000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
jack_pid=$!
jack_wait -w -t 10 > /dev/null 2>&1 || { cat "$work/jackd.log"; echo "jackd did not start" >&2; exit 1; }

# --- The file: 30 s of 48 kHz 16-bit stereo, a tone over soft noise.
wav="$work/play.wav"
sox -n -r 48000 -b 16 -c 2 "$work/tone.wav" synth 30 sine 440 sine 660 vol 0.3 \
    && sox -n -r 48000 -b 16 -c 2 "$work/noise.wav" synth 30 pinknoise vol 0.05 \
    && sox -m "$work/tone.wav" "$work/noise.wav" "$wav" \
    || { echo "sox could not make the test file" >&2; exit 1; }

# --- Our program's homes: the JACK server's outputs, no welcome screen; playing loops and plays
# what opens.
make_home()
{
    local home="$work/home-$1" extra="$2"
    local dir="$home/.config/Ferrant_Audio/Quorvel"
    mkdir -p "$dir" "$home/run"
    chmod 700 "$home/run"
    cat > "$dir/Quorvel.settings" << EOF
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audio_device_state" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioDeviceRate=&quot;48000&quot; audioDeviceBufferSize=&quot;512&quot;/&gt;"/>
  <VALUE name="show_welcome" val="0"/>
  <VALUE name="main_window_size" val="40 40 1600 900"/>
$extra
</PROPERTIES>
EOF
}
make_home idle ''
make_home playing '  <VALUE name="auto_play" val="1"/>
  <VALUE name="loop" val="1"/>'

ticks_per_s="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2> /dev/null; }

# Run time of each thread in ns, "name<TAB>ns" per line.
thread_times()
{
    local task
    for task in /proc/"$1"/task/*; do
        local name
        name="$(cat "$task/comm" 2> /dev/null)"
        # The first thread is the message thread; the audio device's threads keep the program's
        # name too.
        [ "${task##*/}" = "$1" ] && name="$name (message thread)"
        printf '%s\t%s\n' "$name" "$(awk '{ print $1 }' "$task/schedstat" 2> /dev/null)"
    done
}

# Waits (up to 60 s) for a visible window of the process; prints its id.
wait_for_window()
{
    local pid="$1" title="$2" w="" t0=$SECONDS
    while [ -z "$w" ] && [ $((SECONDS - t0)) -lt 60 ]; do
        kill -0 "$pid" 2> /dev/null || return 1
        w="$(xdotool search --onlyvisible --pid "$pid" --name "$title" 2> /dev/null | head -n 1)"
        [ -n "$w" ] || sleep 0.2
    done
    [ -n "$w" ] && echo "$w"
}

# Waits (up to 60 s) for an output port of the named JACK client to be connected. A client that
# registers while one of the same name is still leaving gets a number ("mpv-01").
wait_for_jack_client()
{
    local name="$1" t0=$SECONDS
    while [ $((SECONDS - t0)) -lt 60 ]; do
        jack_lsp -c 2> /dev/null | grep -E -A1 "^$name(-[0-9]+)?:" | grep -q "system:playback" && return 0
        sleep 0.2
    done
    return 1
}

# Reads the CPU of the running process over the window into $measured, the percent of one core.
# For our program the threads' percents go to the log as well.
measure()
{
    local pid="$1" who="$2" state="$3" before after
    measured=""
    sleep "$settle_s"
    kill -0 "$pid" 2> /dev/null || return 1
    thread_times "$pid" > "$work/threads.before"
    before="$(cpu_ticks "$pid")"
    sleep "$window_s"
    after="$(cpu_ticks "$pid")"
    thread_times "$pid" > "$work/threads.after"
    kill -0 "$pid" 2> /dev/null || return 1
    measured="$(awk -v a="$before" -v b="$after" -v hz="$ticks_per_s" -v s="$window_s" 'BEGIN { printf "%.3f", 100 * (b - a) / hz / s }')"
    echo "$state $who: $measured % of a core over $window_s s" >> "$log"
    if [ "$who" = ours ]; then
        # Per thread name (threads of one name summed), the largest first.
        awk -F'\t' -v s="$window_s" '
            NR == FNR { before[$1 "#" FNR] = $2; next }
            { key = $1 "#" FNR; if (key in before) name[$1] += ($2 - before[key]) / 1e9 / s * 100 }
            END { for (n in name) if (name[n] >= 0.005) printf "%.3f\t%s\n", name[n], n }' \
            "$work/threads.before" "$work/threads.after" | sort -rn \
            | awk -F'\t' '{ printf "    %-30s %7.3f %%\n", $2, $1 }' >> "$log"
    fi
}

# Ends a run: our program by the close request a user's window manager would send, mpv by
# SIGTERM, on which it quits in order; either by SIGKILL when it has not ended after 10 s.
stop_run()
{
    local pid="$1" window="${2:-}"
    if [ -n "$window" ]; then
        x11 close "$window" 2> /dev/null
    else
        kill -TERM "$pid" 2> /dev/null
    fi
    for _ in $(seq 100); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2> /dev/null && { echo "pid $pid did not end: killed" >> "$log"; kill -KILL "$pid" 2> /dev/null; }
    wait "$pid" 2> /dev/null
    run_pid=""
}

# One run of our program in a state; the percent in $measured, empty when the run failed.
run_ours()
{
    local state="$1" home="$work/home-$1" args=() window
    measured=""
    [ "$state" = playing ] && args=("$wav")
    HOME="$home" XDG_RUNTIME_DIR="$home/run" "$app" "${args[@]}" > "$work/ours.out" 2>&1 &
    run_pid=$!
    window="$(wait_for_window "$run_pid" '^Quorvel$')" || { echo "$state ours: no window" >> "$log"; stop_run "$run_pid"; return 1; }
    if [ "$state" = playing ] && ! wait_for_jack_client Quorvel; then
        echo "$state ours: not playing" >> "$log"
        stop_run "$run_pid" "$window"
        return 1
    fi
    measure "$run_pid" ours "$state"
    stop_run "$run_pid" "$window"
    [ -n "$measured" ]
}

# One run of mpv in a state, as run_ours.
run_mpv()
{
    local state="$1"
    measured=""
    if [ "$state" = idle ]; then
        XDG_RUNTIME_DIR="$work/home-idle/run" mpv --no-config --no-terminal --ao=jack --idle --force-window > "$work/mpv.out" 2>&1 &
        run_pid=$!
        wait_for_window "$run_pid" 'mpv' > /dev/null || { echo "$state mpv: no window" >> "$log"; stop_run "$run_pid"; return 1; }
    else
        XDG_RUNTIME_DIR="$work/home-idle/run" mpv --no-config --no-terminal --ao=jack --no-video --loop-file=inf "$wav" > "$work/mpv.out" 2>&1 &
        run_pid=$!
        wait_for_jack_client mpv || { echo "$state mpv: not playing" >> "$log"; stop_run "$run_pid"; return 1; }
    fi
    measure "$run_pid" mpv "$state"
    stop_run "$run_pid"
    [ -n "$measured" ]
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

entries=()
for state in idle playing; do
    ours=() theirs=()
    for pair in $(seq "$pairs"); do
        if [ $((pair % 2)) -eq 1 ]; then
            run_ours "$state" && ours+=("$measured")
            run_mpv "$state" && theirs+=("$measured")
        else
            run_mpv "$state" && theirs+=("$measured")
            run_ours "$state" && ours+=("$measured")
        fi
    done
    o="$(median "${ours[@]}")"
    m="$(median "${theirs[@]}")"
    echo "$state: ours ${ours[*]:-none} (median $o), mpv ${theirs[*]:-none} (median $m)" | tee -a "$log"
    entries+=("$("$python" -c '
import json, sys
state, o, m, ours, theirs, window = sys.argv[1:7]
entry = {"name": "WholeProgram/" + state, "run_type": "iteration", "window_s": float(window),
         "ours_runs": ours, "mpv_runs": theirs}
if o == "nan" or m == "nan":
    entry.update({"error_occurred": True, "error_message": "runs failed (see WholeProgramBench.log)"})
else:
    entry.update({"ours_pct": float(o), "mpv_pct": float(m), "ratio": float(m) / float(o) if float(o) > 0 else float("nan")})
print(json.dumps(entry))' "$state" "$o" "$m" "${ours[*]:-}" "${theirs[*]:-}" "$window_s")")
done

{
    echo '{"context": {"load_avg": ['"$start_load"']}, "benchmarks": ['
    printf '%s\n' "${entries[@]}" | paste -sd,
    echo ']}'
} > "$results/WholeProgramBench.json"
