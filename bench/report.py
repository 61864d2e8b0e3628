#!/usr/bin/env python3
"""Turns the raw results of bench/run.sh into the table of figures and targets.

Prints the table and writes the benchmarks page (--doc) with it between the
markers <!-- bench:begin --> and <!-- bench:end --> to --out; the rest of the
page is kept as it is. With --update the page itself is rewritten too.
"""
import argparse
import datetime
import json
import os
import platform
import re
import statistics

BEGIN = "<!-- bench:begin -->"
END = "<!-- bench:end -->"

# Targets.
MATCH_FRAME_US = 20.0
FULL_FRAME_MS = 2.0
CPU_PERCENT = 10.0
STARTUP_MS = 300.0
CLICK_MS = 50.0
PEAK_MB = 80.0
# "Flat": from the second match on, the resident size after a match stays
# within this of its value after the second match. Less than the smallest
# decoded stage tune (2.6 MB), so one tune not released per match would show.
# The first match is left out: the allocator settles in it (see the page).
FLAT_MB = 2.5
CLICK_STAGE = 13  # data/tsudoeerabareshisenshi.mp3, among the longest stage tunes


def load_json(path):
    with open(path) as f:
        return json.load(f)


def load_lines(path):
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            text = f.read()
    except OSError:
        return platform.processor() or "unknown"
    m = re.search(r"^model name\s*:\s*(.+)$", text, re.M)
    model = m.group(1).strip() if m else "unknown"
    if re.search(r"^flags\s*:.*\bhypervisor\b", text, re.M):
        model += " (virtual machine)"
    return model


def mem_total_gb():
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    return int(line.split()[1]) / 1024 / 1024
    except OSError:
        pass
    return 0.0


def row(rows, figure, measured, unit, target, detail, digits=2):
    ratio = measured / target if target else float("nan")
    verdict = "met" if ratio < 1.0 else "**MISSED**"
    rows.append((figure, f"{measured:.{digits}f} {unit}", f"< {target:g} {unit}", f"{ratio:.2f}", verdict, detail))


def match_rows(rows, work):
    data = load_json(os.path.join(work, "match.json"))
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        medians[b["run_name"]] = b
    for stage in (0, 5, 13):
        whole = medians.get(f"BM_UpdateMatch/{stage}")
        crowded = medians.get(f"BM_CrowdedFrames/{stage}")
        if whole is None or crowded is None:
            continue
        assert whole["time_unit"] == "us" and crowded["time_unit"] == "us"
        row(rows, f"Match frame, stage {stage}, whole matches", whole["real_time"], "µs", MATCH_FRAME_US,
            f"{whole.get('frames_per_match', 0):.0f} frames per match", digits=2)
        row(rows, f"Match frame, stage {stage}, crowded (first 120 frames)", crowded["real_time"], "µs",
            MATCH_FRAME_US, f"{crowded.get('survivors_at_end', 0):.1f} of 16 still in at frame 120", digits=2)


def frame_rows(rows, work):
    f = load_json(os.path.join(work, "frame.json"))
    fm = f["frame_ms"]
    row(rows, "Full frame (UpdateMatch + DrawFrame), stage 13, 16 characters", fm["mean"], "ms", FULL_FRAME_MS,
        f"median {fm['median']:.2f}, p99 {fm['p99']:.2f}, max {fm['max']:.2f} ms; update {f['update_ms']['mean']:.3f} + "
        f"draw {f['draw_ms']['mean']:.3f} ms; {f['frames']} frames{load_note(work, 'frames')}", digits=2)
    return f


def cpu_rows(rows, work, memory):
    for c in load_lines(os.path.join(work, "cpu.jsonl")):
        seconds = float(c["seconds"])
        game = 100.0 * c["game_ticks"] / c["hz"] / seconds
        xsrv = 100.0 * c["x_ticks"] / c["hz"] / seconds
        if c["what"] == "menu":
            name, extra = f"CPU in the menu ({seconds:.0f} s)", ""
        else:
            name = f"CPU in a match ({seconds:.0f} s, 16 characters, stage 0)"
            extra = "; the match was still moving at its end" if memory.get("match_still_moving_after_cpu_span") \
                else "; the match was over before its end (result screen)"
        row(rows, name, game, "%", CPU_PERCENT, f"% of one core; the X server {xsrv:.1f} %{extra}", digits=1)


def loads(work):
    path = os.path.join(work, "load.jsonl")
    return {r["part"]: r["load1"] for r in load_lines(path)} if os.path.exists(path) else {}


def load_note(work, part):
    load = loads(work).get(part)
    return "" if load is None else f"; load average {load:.1f} as it began"


def startup_rows(rows, work):
    runs = load_lines(os.path.join(work, "startup.jsonl"))
    launch = [r["from_launch_ms"] for r in runs]
    main = [r["from_main_ms"] for r in runs]
    startup = [r["startup_ms"] for r in runs]
    cpu = [r.get("cpu_ms", float("nan")) for r in runs]
    row(rows, "Start-up to the first menu frame (from the launch)", statistics.median(launch), "ms", STARTUP_MS,
        f"median of {len(runs)}, min {min(launch):.0f}, max {max(launch):.0f} ms; from main "
        f"{statistics.median(main):.0f} ms, of which StartUp {statistics.median(startup):.0f} ms; "
        f"CPU time of the process to its first frame {statistics.median(cpu):.0f} ms{load_note(work, 'startup')}",
        digits=0)


def click_rows(rows, f):
    clicks = {c["stage"]: c for c in f["click_ms"]}
    loads = {c["stage"]: c for c in f["music_load_ms"]}
    decodes = {c["stage"]: c for c in f.get("music_decode_ms", [])}
    c = clicks[CLICK_STAGE]
    worst = max(clicks.values(), key=lambda x: x["ms"]["median"])
    d = decodes.get(CLICK_STAGE)
    decoded = (f"the whole file decoded in {d['ms']['median']:.0f} ms (in the background; the tune starts "
               f"1 s after the click)" if d and d.get("decoded") else "its whole decoding failed")
    length = ""
    if d and d.get("decoded"):
        longest = max((x for x in decodes.values() if x.get("decoded")), key=lambda x: x["seconds"])
        length = f", {d['seconds']:.1f} s (the longest stage tune: {longest['seconds']:.1f} s)"
    row(rows, f"Click to the first match frame, stage {CLICK_STAGE}", c["ms"]["median"], "ms", CLICK_MS,
        f"{os.path.basename(c['music'])}{length}; its load call {loads[CLICK_STAGE]['ms']['median']:.1f} ms, "
        f"{decoded}; worst stage {worst['stage']} ({worst['ms']['median']:.0f} ms)", digits=0)


def memory_rows(rows, memory):
    series = [kb / 1024 for kb in memory["rss_after_match_kb"]]
    peak = memory["hwm_kb"] / 1024
    row(rows, f"Peak resident memory over {len(series)} matches (VmHWM)", peak, "MB", PEAK_MB,
        f"{memory['rss_menu_kb'] / 1024:.1f} MB in the menu before the first match", digits=1)
    growth = max(series[1:]) - series[1]
    listing = ", ".join(f"{mb:.1f}" for mb in series)
    stages = ", ".join(str(s) for s in memory["stages"])
    row(rows, f"Resident memory growth over matches 2 to {len(series)}", growth, "MB", FLAT_MB,
        f"VmRSS after each match (stages {stages}): {listing} MB", digits=1)


def machine_line(work):
    parts = loads(work)
    during = ", ".join(f"{k} {v:.1f}" for k, v in parts.items())
    return (f"Machine: {os.cpu_count()} logical CPUs (nproc), {cpu_model()}, {mem_total_gb():.0f} GB RAM, "
            f"Linux {platform.release()}; {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}. "
            f"Load average (1 min) as each part began: {during or 'not recorded'}; "
            f"{os.getloadavg()[0]:.1f} at the end.")


def with_block(doc, block):
    """The page at `doc` with `block` in place of the one between the markers."""
    text = ""
    if os.path.exists(doc):
        with open(doc) as fh:
            text = fh.read()
    if BEGIN in text and END in text:
        head, rest = text.split(BEGIN, 1)
        return head + block + rest.split(END, 1)[1]
    return (text.rstrip("\n") + "\n\n" if text else "# Benchmarks\n\n") + block + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w") as fh:
        fh.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--doc", required=True, help="the tracked benchmarks page")
    ap.add_argument("--out", required=True, help="where the page with the fresh figures goes")
    ap.add_argument("--update", action="store_true", help="also rewrite the tracked page")
    args = ap.parse_args()

    rows = []
    memory = {}
    mem_path = os.path.join(args.work, "memory.json")
    if os.path.exists(mem_path):
        memory = load_json(mem_path)
    match_rows(rows, args.work)
    f = frame_rows(rows, args.work)
    cpu_rows(rows, args.work, memory)
    startup_rows(rows, args.work)
    click_rows(rows, f)
    if memory:
        memory_rows(rows, memory)

    lines = ["| Figure | Measured | Target | Ratio | | Detail |", "|---|---:|---:|---:|---|---|"]
    for r in rows:
        lines.append("| " + " | ".join(r) + " |")
    missed = sum(1 for r in rows if "MISSED" in r[4])
    summary = (f"{len(rows) - missed} of {len(rows)} figures meet their targets."
               if missed else f"All {len(rows)} figures meet their targets.")
    block = "\n".join([BEGIN, "", *lines, "", summary + " Ratio = measured / target.", "", machine_line(args.work),
                       "Reproduce: `make bench` from the repository root.", "", END])
    print("\n".join(lines))
    print(summary)

    page = with_block(args.doc, block)
    write(args.out, page)
    print(f"The page with these figures: {args.out}")
    if args.update:
        write(args.doc, page)
        print(f"Rewritten: {args.doc}")


if __name__ == "__main__":
    main()
