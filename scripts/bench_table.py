#!/usr/bin/python3
"""Makes one Markdown table of the benchmark results that scripts/bench.sh collected.

    bench_table.py RESULTS_FOLDER

RESULTS_FOLDER holds one Google Benchmark JSON file per program (NAME.json, written with
--benchmark_out_format=json). Each row gives our figure, the outside reference measured in the
same run, their speed ratio (the reference's time over ours: above 1, ours is faster) and the goal
where the benchmark has one. Every figure comes from the counters the benchmarks report.
"""

import json
import math
import os
import sys

# The programs in the order of the table; any other NAME.json is listed after them by its
# "ratio" counter alone.
PROGRAMS = [
    "WholeProgramBench",
    "WaveReaderBench",
    "MetadataProcessBench",
    "PlaybackChainBench",
    "ChannelMixerBench",
    "LoudnessBench",
    "OpenFileBench",
    "WaveformBench",
    "OverlayBench",
    "SpectrogramBench",
    "LongListBench",
    "FolderListingBench",
]


def num(value, digits=3):
    """A figure with about `digits` significant digits, without exponent notation."""
    if value is None or (isinstance(value, float) and (math.isnan(value) or math.isinf(value))):
        return "n/a"
    if value == 0:
        return "0"
    magnitude = int(math.floor(math.log10(abs(value))))
    decimals = max(0, digits - 1 - magnitude)
    return f"{value:,.{decimals}f}"


def inverse(value):
    return 1.0 / value if value else float("nan")


class Table:
    def __init__(self):
        self.rows = []
        self.goals = 0
        self.met = 0

    def add(self, bench, case, ours, reference, speed, goal="", met=None):
        if met is not None:
            self.goals += 1
            self.met += 1 if met else 0
        mark = "" if met is None else ("yes" if met else "**no**")
        speed_text = speed if isinstance(speed, str) else num(speed)
        self.rows.append([bench, case, ours, reference, speed_text, goal, mark])

    def error(self, bench, case, message):
        self.rows.append([bench, case, f"failed: {message}", "", "", "", ""])

    def markdown(self):
        header = ["benchmark", "case", "ours", "reference (same run)", "speed vs reference", "goal", "met"]
        lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
        for row in self.rows:
            lines.append("| " + " | ".join(cell.replace("|", "\\|") for cell in row) + " |")
        return "\n".join(lines)


def load(folder, program):
    path = os.path.join(folder, program + ".json")
    if not os.path.exists(path):
        return None
    try:
        with open(path) as f:
            return json.load(f)
    except ValueError:
        # A program that crashed leaves its JSON unfinished.
        return {"benchmarks": [{"name": program, "run_type": "iteration", "error_occurred": True,
                                "error_message": "no complete results (see its .log)"}]}


def runs(data):
    """The benchmark entries (not the aggregates) with their arguments parsed from the name."""
    for entry in data.get("benchmarks", []):
        if entry.get("run_type", "iteration") != "iteration":
            continue
        parts = entry["name"].split("/")
        args = {}
        plain = []
        for part in parts[1:]:
            key, sep, value = part.partition(":")
            if sep and key not in ("min_time", "iterations", "repeats"):
                args[key] = value
            elif not sep and part not in ("manual_time", "real_time"):
                plain.append(part)
        entry["_family"] = parts[0]
        entry["_args"] = args
        entry["_plain"] = plain
        yield entry


def aggregate(data, name_suffix):
    for entry in data.get("benchmarks", []):
        if entry.get("run_type") == "aggregate" and entry["name"].endswith(name_suffix):
            return entry
    return None


def failed(table, bench, case, entry):
    if entry.get("error_occurred"):
        table.error(bench, case, entry.get("error_message", "error"))
        return True
    return False


# --------------------------------------------------------------------------------------------------
def wave_reader(table, data):
    for e in runs(data):
        streamed = e["_family"] == "BM_StreamedReader"
        kind = "streamed" if streamed else "memory-mapped, a fresh mapping each pass"
        case = f"{kind}, {e.get('label', '')}"
        if failed(table, "WAV reader decode", case, e):
            continue
        reference = f"framework WAV reader {num(e['juce_MBps'])} MB/s"
        if "x_read" in e:
            reference += f"; plain read {num(e['read_MBps'])} MB/s"
        speed = num(e["ratio"])
        if "x_read" in e:
            speed += f"; {num(e['x_read'])}× a plain read's time"
        if streamed and "x_read" in e:
            table.add("WAV reader decode", case, f"{num(e['ours_MBps'])} MB/s", reference, speed,
                      "≤ 3× a plain read, at least as fast as the framework",
                      e["x_read"] <= 3.0 and e["ratio"] >= 1.0)
        else:
            table.add("WAV reader decode", case, f"{num(e['ours_MBps'])} MB/s", reference, speed,
                      "at least as fast as the framework", e["ratio"] >= 1.0)


def metadata(table, data):
    for e in runs(data):
        if e["_family"] != "BM_WholeProcess":
            continue
        case = f"open + all metadata, {int(e['cues'])} cues with labels + large iXML, whole process"
        if failed(table, "Metadata", case, e):
            continue
        table.add("Metadata", case, f"{num(e['ours_ms'])} ms (CPU {num(e['ours_cpu_ms'])} ms)",
                  f"`mediainfo -f` {num(e['mediainfo_ms'])} ms (CPU {num(e['mediainfo_cpu_ms'])} ms)",
                  inverse(e["x_mediainfo"]), "≤ 2× mediainfo's time", e["x_mediainfo"] <= 2.0)
    entries = sorted(runs(data), key=lambda e: int(e["_plain"][0]) if e["_plain"] else 0)
    entries = [e for e in entries if e["_family"] == "BM_OpenAndProcess"]
    for e in entries:
        cues = int(e["_plain"][0])
        case = f"open and process, {cues} cue points"
        if failed(table, "Metadata", case, e):
            continue
        table.add("Metadata", case, f"{num(e['ours_ms'])} ms", f"framework WAV reader {num(e['juce_ms'])} ms",
                  e["ratio"])
    good = [e for e in entries if not e.get("error_occurred")]
    if len(good) >= 2:
        first, last = good[0], good[-1]
        n0, n1 = int(first["_plain"][0]), int(last["_plain"][0])
        growth = (last["ours_ms"] / n1) / (first["ours_ms"] / n0)
        reference_growth = (last["juce_ms"] / n1) / (first["juce_ms"] / n0)
        fit = aggregate(data, "BM_OpenAndProcess_BigO")
        fitted = f" (fitted {fit['big_o']})" if fit and "big_o" in fit else ""
        table.add("Metadata", f"growth of the time per cue, {n0} to {n1} cues", f"×{num(growth)}{fitted}",
                  f"framework WAV reader ×{num(reference_growth)}", "",
                  "linear in cues: ×1.5 at most", growth <= 1.5)


SHAPES = {"0": "ratio 1", "1": "44.1 → 48 kHz", "2": "ratio 2.0"}


def playback_chain(table, data):
    for e in runs(data):
        a = e["_args"]
        if e["_family"] == "chain":
            case = f"chain, {a.get('channels')} ch, {SHAPES.get(a.get('shape'), a.get('shape'))}" + \
                   ("" if a.get("hq") == "1" else ", low quality")
        else:
            case = f"whole callback, {a.get('channels')} ch to {a.get('outputs')} outputs"
        if failed(table, "Playback block", case, e):
            continue
        silent = int(e.get("silent_blocks", 0))
        ours = f"{num(e['chain_us'])} µs = {num(e['rt_percent'])} % of real time"
        if silent:
            ours += f" ({silent} silent blocks: read-ahead misses)"
        table.add("Playback block", case, ours, f"plain copy {num(e['copy_us'])} µs", inverse(e["copy_ratio"]),
                  "under 5 % of real time", e["rt_percent"] < 5.0 and silent == 0)


MIXER_CASES = {
    "BM_IdentityCopy": ("identity (stereo)", None),
    "BM_Mix712ToStereo": ("matrix mix 7.1.2 → stereo", 1.0),
    "BM_Mix51To71": ("matrix mix 5.1 → 7.1", 1.0),
    "BM_Ramp51ToStereo": ("5.1 → stereo during a gain ramp", 2.0),
    "BM_Remapper51": ("remapper, 5.1", None),
}


def channel_mixer(table, data):
    for e in runs(data):
        case, limit = MIXER_CASES.get(e["_family"], (e["_family"], None))
        if failed(table, "Channel mixer", case, e):
            continue
        ours = 100.0 * e["rt_fraction"]
        table.add("Channel mixer", case, f"{num(ours)} % of a 512-frame block",
                  f"framework buffer operations {num(100.0 * e['ref_rt_fraction'])} %", e["ratio"],
                  f"under {limit:g} % of the block" if limit else "",
                  ours < limit if limit else None)


def loudness(table, data):
    for e in runs(data):
        if e["_family"] == "BM_Core":
            case = "10 min stereo in memory"
            if failed(table, "Loudness", case, e):
                continue
            table.add("Loudness", case,
                      f"{num(e['ours_x_realtime'])}× real time; integrated {abs(e['d_integrated_LU']):.2g} LU from libebur128's",
                      f"libebur128 {num(e['ebur128_x_realtime'])}×", e["ratio"],
                      "no slower than libebur128", e["ratio"] >= 1.0)
        else:
            case = "10 min 24-bit WAV file"
            if failed(table, "Loudness", case, e):
                continue
            table.add("Loudness", case, f"{num(e['ours_x_realtime'])}× real time",
                      f"ffmpeg -af ebur128 {num(e['ffmpeg_x_realtime'])}×", e["ratio"],
                      "at least 200× real time", e["ours_x_realtime"] >= 200.0)


OPEN_CASES = {
    "long.wav": ("stereo WAV, 1 hour", 50.0, True),
    "ch64.wav": ("64-channel WAV", None, False),
    "tone.flac": ("stereo FLAC", None, True),
    "tone.mp3": ("stereo MP3", None, True),
    "Take.C.wav": ("6-file multi-mono set", None, False),
}


def open_file(table, data):
    for e in runs(data):
        label = e.get("label", "")
        case, first_audio_limit, stereo = OPEN_CASES.get(label, (label, None, False))
        if failed(table, "Open to first audio", case, e):
            continue
        goals, met = [], True
        if first_audio_limit:
            goals.append(f"within {first_audio_limit:g} ms")
            met = met and e["first_audio_ms"] <= first_audio_limit
        if stereo:
            goals.append("peak under 50 MB")
            met = met and e["peak_mb"] < 50.0
        table.add("Open to first audio", case,
                  f"{num(e['first_audio_ms'])} ms, peak +{num(e['peak_mb'])} MB",
                  f"framework readers, first block {num(e['reference_ms'])} ms", inverse(e["ratio"]),
                  "; ".join(goals), met if goals else None)


def waveform(table, data):
    for e in runs(data):
        case = f"levels of {e.get('label', '')} stereo WAV"
        if failed(table, "Waveform", case, e):
            continue
        ours = f"{num(e['levels_s'])} s = {num(e['realtime'])}× real time"
        table.add("Waveform", case, ours,
                  f"our plain decode {num(e['decode_s'])} s (CPU time ratio {num(e['cpu_levels_per_decode'])})",
                  inverse(e["levels_per_decode"]), "within 1.2× of the decode; 500× real time",
                  e["levels_per_decode"] <= 1.2 and e["realtime"] >= 500.0)
        table.add("Waveform", case, ours, f"sox stat {num(e['sox_s'])} s", inverse(e["levels_per_sox"]))


def overlay(table, data):
    for e in runs(data):
        if e["_family"] == "BM_PaintCues":
            cues = int(e["_plain"][0])
            case = f"painting {cues} cue points"
            if failed(table, "Overlay", case, e):
                continue
            table.add("Overlay", case, f"{num(e['ours_ms'])} ms",
                      f"framework plain drawing {num(e['juce_ms'])} ms", inverse(e["ratio"]),
                      "under 16 ms" if cues == 1000 else "", e["ours_ms"] < 16.0 if cues == 1000 else None)
        elif e["_family"] == "BM_RefreshTick":
            case = "one 33 ms refresh while playing"
            if failed(table, "Overlay", case, e):
                continue
            table.add("Overlay", case,
                      f"{num(e['repainted_px'])} px repainted = {num(100.0 * e['fraction'])} %",
                      f"whole overlay {num(e['whole_px'])} px", "", "only the cursor strips")
    fit = aggregate(data, "BM_PaintCues/manual_time_BigO")
    if fit and "big_o" in fit:
        table.add("Overlay", "growth of the cue painting", f"fitted {fit['big_o']}", "", "",
                  "not quadratic", fit["big_o"] not in ("N^2", "N^3"))


def long_lists(table, data):
    ours = {}
    framework = {}
    for e in runs(data):
        cues = int(e["_plain"][0])
        if e["_family"] == "BM_MetadataTree":
            ours[cues] = e
        elif e["_family"] == "BM_FrameworkTree":
            framework[cues] = e

    def steps(e):
        return f"{num(e['end_us'])} / {num(e['home_us'])} / {num(e['scroll_us'])} µs"

    for cues, e in sorted(ours.items()):
        case = f"metadata tree, {int(e.get('rows', 0)):,} rows: End / Home / scroll to the bottom"
        if failed(table, "Long lists", case, e):
            continue
        reference = framework.get(cues)
        if reference and not reference.get("error_occurred"):
            table.add("Long lists", case, steps(e), f"framework tree view {steps(reference)}",
                      reference["end_us"] / e["end_us"] if e["end_us"] else float("nan"))
        else:
            table.add("Long lists", case, steps(e), "", "")
    for cues, e in sorted(framework.items()):
        if cues in ours or failed(table, "Long lists", f"framework tree view, {cues} cues", e):
            continue
        table.add("Long lists", f"framework tree view alone, {int(e.get('rows', 0)):,} rows", "",
                  steps(e), "")
    if len(ours) >= 2:
        short, long = ours[min(ours)], ours[max(ours)]
        if not short.get("error_occurred") and not long.get("error_occurred"):
            growth = long["end_us"] / short["end_us"] if short["end_us"] else float("nan")
            table.add("Long lists", f"End at {int(long['rows']):,} rows over End at {int(short['rows']):,} rows",
                      f"{num(growth)}×", "", "", "within 3×", growth <= 3.0)


def folder_listing(table, data):
    ls = {}
    lists = {}
    for e in runs(data):
        if e["_family"] == "BM_Ls" and not e.get("error_occurred"):
            ls[e.get("label", "")] = e
        elif e["_family"] == "BM_BrowserList":
            lists[int(e["_plain"][0])] = e
    for e in runs(data):
        if e["_family"] != "BM_FolderList":
            continue
        case = f"listing a folder of {int(e.get('entries', 0)):,} files"
        if failed(table, "Folder listing", case, e):
            continue
        ours = (f"{num(e['real_time'])} ms, the window's share {num(e['window_ms'])} ms, "
                f"its longest turn {num(e['longest_tick_ms'])} ms")
        references = [f"{label} {num(r['real_time'])} ms" for label, r in sorted(ls.items())]
        sorted_ls = ls.get("ls")
        table.add("Folder listing", case, ours, ", ".join(references),
                  sorted_ls["real_time"] / e["real_time"] if sorted_ls and e["real_time"] else "",
                  "the window's longest turn within a frame (16 ms)", e["longest_tick_ms"] <= 16.0)

    def steps(e):
        return f"{num(e['end_us'])} / {num(e['home_us'])} / {num(e['scroll_us'])} µs"

    for files, e in sorted(lists.items()):
        case = f"open screen's list, {int(e.get('rows', 0)):,} rows: End / Home / scroll to the bottom"
        if failed(table, "Folder listing", case, e):
            continue
        table.add("Folder listing", case, steps(e), "", "")
    if len(lists) >= 2:
        short, long = lists[min(lists)], lists[max(lists)]
        if not short.get("error_occurred") and not long.get("error_occurred"):
            growth = long["end_us"] / short["end_us"] if short["end_us"] else float("nan")
            table.add("Folder listing", f"End at {int(long['rows']):,} rows over End at {int(short['rows']):,} rows",
                      f"{num(growth)}×", "", "", "within 3×", growth <= 3.0)


def spectrogram(table, data):
    for e in runs(data):
        label = e.get("label", "")
        case = f"{label}, {int(e.get('columns', 0))} × {int(e.get('rows', 0))}"
        if failed(table, "Spectrogram", case, e):
            continue
        limit = 2.0 if label.startswith("60 s") else 5.0
        goals = [f"under {limit:g} s", "within 3× of sox"]
        met = e["ours_s"] < limit and e["ratio"] <= 3.0
        if label.endswith("quality 2") and not label.startswith("60 s"):
            goals.append("peak under 0.75 GB")
            met = met and e["ours_peak_MB"] < 768.0
        table.add("Spectrogram", case, f"{num(e['ours_s'])} s, peak {num(e['ours_peak_MB'])} MB",
                  f"sox spectrogram {num(e['sox_s'])} s, peak {num(e['sox_peak_MB'])} MB", inverse(e["ratio"]),
                  "; ".join(goals), met)


def whole_program(table, data):
    goals = {
        "idle": ("CPU with the window open, no file", "≤ 0.5 % of a core", lambda o, m: o <= 0.5),
        "playing": ("CPU while playing 48 kHz stereo (looped WAV)", "no more than mpv", lambda o, m: o <= m),
    }
    for e in runs(data):
        state = e["name"].split("/")[-1]
        case, goal, met = goals.get(state, (state, "", None))
        case += f", median of {len(e.get('ours_runs', '').split())} runs alternating with mpv"
        if failed(table, "Started program", case, e):
            continue
        table.add("Started program", case, f"{num(e['ours_pct'])} % of a core",
                  f"mpv {num(e['mpv_pct'])} % of a core", e["ratio"], goal,
                  met(e["ours_pct"], e["mpv_pct"]) if met else None)


def other(table, program, data):
    for e in runs(data):
        if failed(table, program, e["name"], e):
            continue
        if "ratio" in e:
            # A benchmark with a goal says whether it met it (its own comment tells the goal).
            met = e["within_goal"] >= 1 if "within_goal" in e else None
            table.add(program, e["name"], f"{num(e['real_time'])} {e.get('time_unit', '')}", "", e["ratio"],
                      "see the benchmark" if met is not None else "", met)


MAKERS = {
    "WaveReaderBench": wave_reader,
    "MetadataProcessBench": metadata,
    "PlaybackChainBench": playback_chain,
    "ChannelMixerBench": channel_mixer,
    "LoudnessBench": loudness,
    "OpenFileBench": open_file,
    "WaveformBench": waveform,
    "OverlayBench": overlay,
    "SpectrogramBench": spectrogram,
    "LongListBench": long_lists,
    "FolderListingBench": folder_listing,
    "WholeProgramBench": whole_program,
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench_table.py RESULTS_FOLDER")
    folder = sys.argv[1]
    table = Table()
    found = sorted(f[:-5] for f in os.listdir(folder) if f.endswith(".json"))
    order = [p for p in PROGRAMS if p in found] + [p for p in found if p not in PROGRAMS]
    missing = [p for p in PROGRAMS if p not in found]
    context = None
    loads = []

    for program in order:
        data = load(folder, program)
        if context is None and "num_cpus" in data.get("context", {}):
            context = data.get("context", {})
        if data.get("context", {}).get("load_avg"):
            loads.append(f"{program} {num(data['context']['load_avg'][0], 2)}")
        maker = MAKERS.get(program)
        try:
            if maker:
                maker(table, data)
            else:
                other(table, program, data)
        except (KeyError, ValueError, IndexError) as error:
            table.error(program, "", f"unexpected results ({error!r})")

    print(table.markdown())
    print()
    print(f"Speed vs reference: the reference's time over ours (above 1, ours is faster). "
          f"Goals met: {table.met} of {table.goals}.")
    if context:
        print(f"Machine: {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
              f"load average {', '.join(num(x, 2) for x in context.get('load_avg', []))} at the start.")
    if loads:
        print(f"Load average (one minute) as each program started: {', '.join(loads)}.")
    for program in missing:
        print(f"No results from {program}.")
    return 0 if not missing else 1


if __name__ == "__main__":
    sys.exit(main())
