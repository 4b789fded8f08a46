#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# compare-seq.sh [--rounds N] [--cold-sleep S] [--floor MULTIPLES_FLOOR]
#                [--floors DIR] [--file-dir DIR] [--base OTHER_CLI]
#                [--edit-bench PATH | --no-window] [MULTIPLES_CLI]
#
# Times a built multiples-cli side by side with seq(1) writing the same kind
# of text; small searches (1..10, 1..10^6) next to seq and OTHER_CLI; then
# the whole range 1..536870911, interleaved, on all cores and on 8, 4 and 2
# (taskset -c, the first CPUs the script may use): to /dev/null warm (and
# cold, on all cores), through `| cat > /dev/null` warm, and into a file (all
# cores), each next to its floor, with the voluntary context switches of the
# whole run. Peak resident sizes against the sequence's size; then the
# window's click to answer painted (multiples-edit-bench), warm and cold,
# beside the fill floor of the same run.
#
#   MULTIPLES_CLI  path of multiples-cli (default: build/release/cli/multiples-cli
#                  under the repository root)
#   --floor PATH   path of multiples-floor (default: bench/multiples-floor in
#                  the build that holds MULTIPLES_CLI): the floors when
#                  --floors is not given
#   --floors DIR   a folder with the floor programs floor2, fastgen and vsfeed
#                  built (fill: `floor2 touch N 1 2147483644`; text:
#                  `fastgen 1 536870911`; pipe: `vsfeed 1931489637 | cat`;
#                  file: `fastgen 1 536870911 > FILE`)
#   --file-dir DIR where the file runs write (default: $TMPDIR or /tmp); each
#                  file is removed after its run
#   --base PATH    another multiples-cli (an older build) run beside it
#   --edit-bench PATH  the window's benchmark (default: bench/multiples-edit-bench
#                  in the same build, when it is there); --no-window skips it
#   --rounds N     rounds for the whole range (default 3); the seq comparison
#                  runs max(5, 2N - 1) rounds
#   --cold-sleep S seconds idle before a cold run (default 12: this VM takes
#                  freed pages back in 512 MiB steps every 2 s)
#
# Output goes to /dev/null or through pipes, but for the file runs. Exits 0
# when every command ran and succeeded, 1 when one failed, 2 on wrong usage.

set -euo pipefail

usage() {
    sed -n '2,38s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
    exit 2
}

repo_root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
rounds=3
cold_sleep=12
cli=
floor=
base=
edit_bench=
window=1
floors=
file_dir=${TMPDIR:-/tmp}
while [[ $# -gt 0 ]]; do
    case $1 in
        --base)
            [[ $# -ge 2 ]] || usage
            base=$2
            shift 2
            ;;
        --edit-bench)
            [[ $# -ge 2 ]] || usage
            edit_bench=$2
            shift 2
            ;;
        --floors)
            [[ $# -ge 2 ]] || usage
            floors=$2
            shift 2
            ;;
        --file-dir)
            [[ $# -ge 2 ]] || usage
            file_dir=$2
            shift 2
            ;;
        --no-window)
            window=0
            shift
            ;;
        --cold-sleep)
            [[ $# -ge 2 && $2 =~ ^[0-9]+([.][0-9]+)?$ ]] || usage
            cold_sleep=$2
            shift 2
            ;;
        --floor)
            [[ $# -ge 2 ]] || usage
            floor=$2
            shift 2
            ;;
        --rounds)
            [[ $# -ge 2 && $2 =~ ^[1-9][0-9]*$ ]] || usage
            rounds=$2
            shift 2
            ;;
        -h | --help) usage ;;
        -*) usage ;;
        *)
            [[ -z $cli ]] || usage
            cli=$1
            shift
            ;;
    esac
done
cli=${cli:-$repo_root/build/release/cli/multiples-cli}
floor=${floor:-$(dirname -- "$cli")/../bench/multiples-floor}
edit_bench=${edit_bench:-$(dirname -- "$cli")/../bench/multiples-edit-bench}
if [[ $window == 0 || ! -x $edit_bench ]]; then
    edit_bench=
else
    edit_bench=$(realpath -- "$edit_bench")
fi
if [[ -n $base ]]; then
    [[ -x $base ]] || { echo "compare-seq.sh: no executable at '$base'" >&2; exit 1; }
    base=$(realpath -- "$base")
fi

if [[ ! -x $cli ]]; then
    echo "compare-seq.sh: no executable multiples-cli at '$cli' (build it first, or pass its path)" >&2
    exit 1
fi
if [[ ! -x $floor ]]; then
    echo "compare-seq.sh: no executable multiples-floor at '$floor' (build it first, or pass --floor)" >&2
    exit 1
fi
if [[ -n $floors ]]; then
    for program in floor2 fastgen vsfeed; do
        [[ -x $floors/$program ]] || { echo "compare-seq.sh: no executable $program in '$floors'" >&2; exit 1; }
    done
    floors=$(realpath -- "$floors")
fi
[[ -d $file_dir && -w $file_dir ]] || { echo "compare-seq.sh: cannot write into '$file_dir'" >&2; exit 1; }
file_dir=$(realpath -- "$file_dir")
for tool in seq python3 taskset cat; do
    if ! command -v "$tool" >/dev/null; then
        echo "compare-seq.sh: '$tool' is not on PATH" >&2
        exit 1
    fi
done

cli=$(realpath -- "$cli")
floor=$(realpath -- "$floor")
seq_path=$(command -v seq)
taskset_path=$(command -v taskset)

# -B: no byte-code files anywhere.
exec python3 -B - "$cli" "$seq_path" "$rounds" "$floor" "$taskset_path" "$cold_sleep" "$(command -v cat)" \
    "$base" "$edit_bench" "$floors" "$file_dir" <<'PYTHON'
import os
import statistics
import subprocess
import sys
import time

cli, seq, rounds, floor, taskset = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
COLD_SLEEP, cat, base, edit_bench = float(sys.argv[6]), sys.argv[7], sys.argv[8], sys.argv[9]
floors, file_dir = sys.argv[10], sys.argv[11]

N_SEQ = 50_000_000
FULL = 536_870_911
SEQUENCE_BYTES = 4 * FULL          # 2147483644: the numbers 1..b as 32-bit integers
TEXT_BYTES = 1_931_489_636         # the answer text for 1..536870911
MIB = 1 << 20
SEQUENCE_PAGES = (SEQUENCE_BYTES + 4095) // 4096 * 4096
BOUND = SEQUENCE_PAGES + 64 * MIB


class Failure(Exception):
    pass


def run(argv, out=None):
    """Runs argv with standard output on /dev/null, or into a new file `out`
    (removed afterwards); returns wall, user and sys seconds, the peak
    resident size in bytes and the voluntary context switches of that one
    child (all its threads)."""
    target = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600) if out else os.open(os.devnull, os.O_WRONLY)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, target, 1)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(target)
        if out:
            os.unlink(out)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise Failure(f"'{' '.join(argv)}' exited with status {code}")
    return {"wall": wall, "user": usage.ru_utime, "sys": usage.ru_stime,
            "rss": usage.ru_maxrss * 1024, "vcs": usage.ru_nvcsw}


def run_piped(argv, prefix):
    """Runs argv with standard output into a pipe that `cat` (under the same
    prefix) copies to /dev/null; returns the wall time until both ended and
    argv's figures."""
    argv = prefix + argv
    devnull = os.open(os.devnull, os.O_WRONLY)
    r, w = os.pipe()
    try:
        start = time.perf_counter()
        reader = os.posix_spawn(prefix[0] if prefix else cat, prefix + [cat] if prefix else [cat], os.environ,
                                file_actions=[(os.POSIX_SPAWN_DUP2, r, 0), (os.POSIX_SPAWN_DUP2, devnull, 1),
                                              (os.POSIX_SPAWN_CLOSE, w)])
        writer = os.posix_spawn(argv[0], argv, os.environ,
                                file_actions=[(os.POSIX_SPAWN_DUP2, w, 1), (os.POSIX_SPAWN_CLOSE, r)])
        os.close(r)
        os.close(w)
        r = w = -1
        _, status, usage = os.wait4(writer, 0)
        _, reader_status = os.waitpid(reader, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(devnull)
        for fd in (r, w):
            if fd >= 0:
                os.close(fd)
    code = os.waitstatus_to_exitcode(status)
    if code != 0 or os.waitstatus_to_exitcode(reader_status) != 0:
        raise Failure(f"'{' '.join(argv)} | cat' exited with status {code}")
    return {"wall": wall, "user": usage.ru_utime, "sys": usage.ru_stime,
            "rss": usage.ru_maxrss * 1024, "vcs": usage.ru_nvcsw}


def output_bytes(argv):
    """Number of bytes argv writes to standard output."""
    with subprocess.Popen(argv, stdout=subprocess.PIPE) as child:
        total = 0
        while chunk := child.stdout.read(1 << 20):
            total += len(chunk)
    if child.returncode != 0:
        raise Failure(f"'{' '.join(argv)}' exited with status {child.returncode}")
    return total


def ms(seconds):
    return f"{seconds * 1000:9.1f} ms"


def mib(n):
    return f"{n / MIB:8.1f} MiB"


def main():
    print(f"multiples-cli: {cli}")
    print(f"seq:           {seq}")
    print(f"date:          {time.strftime('%Y-%m-%d %H:%M:%S %Z')}")
    print(f"load average:  {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print()

    # --- multiples-cli against seq, alternating --------------------------
    # seq runs for seconds, long enough for the memory multiples-cli freed to
    # go back to the VM's host, so the run right after seq is on cold memory;
    # a second run at once is on warm memory. Both are reported.
    cli_argv = [cli, "1", str(N_SEQ)]
    seq_argv = [seq, "-s", "; ", "3", "3", str(N_SEQ)]
    runs = max(5, 2 * rounds - 1)
    print(f"== multiples-cli 1 {N_SEQ} against seq -s '; ' 3 3 {N_SEQ}, "
          f"output to /dev/null, {runs} rounds of seq, multiples-cli (cold), multiples-cli (warm)")
    seq_times, cold_times, warm_times = [], [], []
    for i in range(runs):
        s = run(seq_argv)["wall"]
        c = run(cli_argv)["wall"]
        w = run(cli_argv)["wall"]
        seq_times.append(s)
        cold_times.append(c)
        warm_times.append(w)
        print(f"  round {i + 1}: seq {ms(s)}   multiples-cli cold {ms(c)}   warm {ms(w)}")
    for label, pick in (("best:  ", min), ("median:", statistics.median)):
        s, c, w = pick(seq_times), pick(cold_times), pick(warm_times)
        print(f"  {label} seq {ms(s)}   multiples-cli cold {ms(c)}   warm {ms(w)}   "
              f"seq / cli: cold {s / c:.1f}x, warm {s / w:.1f}x")
    seq_best, cli_cold_best, cli_warm_best = min(seq_times), min(cold_times), min(warm_times)

    cli_size = output_bytes(cli_argv)
    seq_size = output_bytes(seq_argv)
    print(f"  output bytes: multiples-cli {cli_size}   seq {seq_size}   "
          f"difference {cli_size - seq_size} "
          "(seq leaves out the final \"; \"; both end in a newline)")
    print()

    # --- small searches next to seq and the other build ----------------
    print(f"== small searches against seq -s '; ' 3 3 N" + (f" and {base} (base)" if base else "")
          + ", interleaved, 40 rounds")
    for last in (10, 1_000_000):
        contenders = [("new", [cli, "1", str(last)]), ("seq", [seq, "-s", "; ", "3", "3", str(last)])]
        if base:
            contenders.append(("base", [base, "1", str(last)]))
        times = {name: [] for name, _ in contenders}
        for _ in range(40):
            for name, argv in contenders:
                times[name].append(run(argv)["wall"])
        med = {name: statistics.median(values) for name, values in times.items()}
        line = "   ".join(f"{name} {med[name] * 1000:.3f} ms (best {min(times[name]) * 1000:.3f})" for name, _ in contenders)
        ratios = f"new / seq {med['new'] / med['seq']:.2f}x" + (f", new / base {med['new'] / med['base']:.2f}x" if base else "")
        print(f"  1..{last}: median {line}   {ratios}")
    print()

    # --- the whole range against the floors -----------------------------
    # In each round every program runs once, warm (a run of it just before,
    # untimed); on all cores the CLI and the fill floor also once cold (after
    # COLD_SLEEP idle). The programs alternate within each round.
    full = [cli, "1", str(FULL)]
    usable = sorted(os.sched_getaffinity(0))
    core_sets = [("all cores", [], len(usable))]
    for n in (8, 4, 2):
        if n < len(usable):
            cpus = ",".join(str(c) for c in usable[:n])
            core_sets.append((f"taskset -c {cpus}" if n <= 4 else f"{n} cores", [taskset, "-c", cpus], n))

    def programs_for(n, every):
        if floors:
            fill = [os.path.join(floors, "floor2"), "touch", str(n), "1", str(SEQUENCE_BYTES)]
            text = [os.path.join(floors, "fastgen"), "1", str(FULL)]
        else:
            fill, text = [floor, str(FULL)], [floor, "--text", str(FULL)]
        rows = [("multiples-cli", full, "null", every), ("fill floor", fill, "null", every),
                ("text floor", text, "null", False), ("cli | cat", full, "pipe", False)]
        if floors:
            rows.append(("pipe floor", [os.path.join(floors, "vsfeed"), str(TEXT_BYTES + 1)], "pipe", False))
        if every:
            rows.append(("cli > file", full, "file", False))
            if floors:
                rows.append(("file floor", text, "file", False))
        if base:
            rows += [("base cli", [base, "1", str(FULL)], "null", every), ("base | cat", [base, "1", str(FULL)], "pipe", False)]
            if every:
                rows.append(("base > file", [base, "1", str(FULL)], "file", False))
        return rows

    out_file = os.path.join(file_dir, f"compare-seq-{os.getpid()}.out")

    def run_kind(argv, kind, prefix):
        if kind == "pipe":
            return run_piped(argv, prefix)
        return run(prefix + argv, out_file if kind == "file" else None)

    print(f"== the whole range 1..{FULL}, {rounds} rounds, cold = after {COLD_SLEEP:.0f} s idle, "
          f"warm = after a run of the same; floors: " + (f"{floors}" if floors else f"{floor}"))
    results = {}
    for cores, prefix, n in core_sets:
        programs = programs_for(n, cores == "all cores")
        for i in range(rounds):
            for name, argv, kind, cold in programs:
                states = []
                if cold:
                    time.sleep(COLD_SLEEP)
                    states.append("cold")
                else:
                    run_kind(argv, kind, prefix)  # warm it up
                states.append("warm")
                for state in states:
                    r = run_kind(argv, kind, prefix)
                    results.setdefault((cores, name, state), []).append(r)
                    print(f"  {cores:14} round {i + 1} {name:13} {state}: wall {ms(r['wall'])}  "
                          f"user {ms(r['user'])}  sys {ms(r['sys'])}  peak RSS {mib(r['rss'])}  "
                          f"vcs {r['vcs']}")

    def walls(cores, name, state="warm"):
        return [r["wall"] for r in results.get((cores, name, state), [])]

    def best_median(values):
        return f"{min(values) * 1000:.0f} / {statistics.median(values) * 1000:.0f} ms"

    med = statistics.median
    print()
    print("  | cores | what | best / median | ratio (best, median) | vcs (median) |")
    print("  |---|---|---:|---:|---:|")
    for cores, _, _ in core_sets:
        fill_w, text_w = walls(cores, "fill floor"), walls(cores, "text floor")
        floor_w = [f + t for f, t in zip(fill_w, text_w)]
        cli_w, pipe_w = walls(cores, "multiples-cli"), walls(cores, "cli | cat")

        def ratio(ours, floor_values, what):
            return f"{min(ours) / min(floor_values):.2f}x, {med(ours) / med(floor_values):.2f}x {what}"

        def vcs(name, state="warm"):
            return f"{med([r['vcs'] for r in results[(cores, name, state)]]):.0f}"

        rows = [("multiples-cli > /dev/null, warm", cli_w, ratio(cli_w, floor_w, "fill + text"), vcs("multiples-cli")),
                ("floor: fill + text, warm", floor_w, "", ""),
                ("fill floor, warm", fill_w, "", vcs("fill floor")),
                ("text floor, warm", text_w, "", vcs("text floor"))]
        if walls(cores, "multiples-cli", "cold"):
            cli_c, fill_c = walls(cores, "multiples-cli", "cold"), walls(cores, "fill floor", "cold")
            rows += [("multiples-cli > /dev/null, cold", cli_c, ratio(cli_c, fill_c, "the cold fill"), vcs("multiples-cli", "cold")),
                     ("fill floor, cold", fill_c, "", "")]
        if floors:
            pipe_floor = [f + p for f, p in zip(fill_w, walls(cores, "pipe floor"))]
            rows += [("multiples-cli \\| cat > /dev/null, warm", pipe_w, ratio(pipe_w, pipe_floor, "fill + pipe"), vcs("cli | cat")),
                     ("floor: fill + vsfeed \\| cat, warm", pipe_floor, "", "")]
        else:
            rows.append(("multiples-cli \\| cat > /dev/null, warm", pipe_w, ratio(pipe_w, cli_w, "/dev/null"), vcs("cli | cat")))
        if walls(cores, "cli > file"):
            file_w = walls(cores, "cli > file")
            if floors:
                rows += [("multiples-cli > file", file_w, ratio(file_w, walls(cores, "file floor"), "fastgen > file"), vcs("cli > file")),
                         ("file floor: fastgen > file", walls(cores, "file floor"), "", vcs("file floor"))]
            else:
                rows.append(("multiples-cli > file", file_w, "", vcs("cli > file")))
        if base:
            for name, ours in (("base cli", cli_w), ("base | cat", pipe_w), ("base > file", walls(cores, "cli > file"))):
                values = walls(cores, name)
                if values:
                    rows.append((f"{name}, warm".replace(" | ", " \\| "), values,
                                 f"new / base {min(ours) / min(values):.2f}x, {med(ours) / med(values):.2f}x", vcs(name)))
            if walls(cores, "base cli", "cold"):
                values, ours = walls(cores, "base cli", "cold"), walls(cores, "multiples-cli", "cold")
                rows.append(("base cli, cold", values, f"new / base {min(ours) / min(values):.2f}x, {med(ours) / med(values):.2f}x",
                             vcs("base cli", "cold")))
        for label, values, text, switches in rows:
            print(f"  | {cores} | {label} | {best_median(values)} | {text} | {switches} |")

    cli_runs = [r for (cores, name, _), rs in results.items() if name in ("multiples-cli", "cli | cat") for r in rs]
    peak = max(r["rss"] for r in cli_runs)
    print()
    print("== peak memory of multiples-cli, whole range (to /dev/null and into the pipe)")
    print(f"  sequence {SEQUENCE_PAGES} + 64 MiB = {BOUND} bytes ({mib(BOUND).strip()})")
    print(f"  highest peak RSS seen: {peak} bytes ({mib(peak).strip()}), "
          f"{'within' if peak <= BOUND else 'ABOVE'} that by {mib(abs(BOUND - peak)).strip()}; "
          f"{mib(peak - SEQUENCE_PAGES).strip()} above the sequence")
    print()

    if edit_bench:
        print(f"== the window: click on Найти for 1..{FULL} to the answer painted ({edit_bench})")
        sys.stdout.flush()
        subprocess.run([edit_bench, "--no-peak", "--no-actions", "--click-reps", str(rounds),
                        "--cold-sleep", str(COLD_SLEEP)], check=True)
        fill_w = walls("all cores", "fill floor")
        print(f"  beside: the fill floor of this run, all cores, warm: {best_median(fill_w)}; "
              f"the window's goal is that + 20 ms ({min(fill_w) * 1000 + 20:.0f} / {med(fill_w) * 1000 + 20:.0f} ms)")
        print()
    print(f"seq comparison best-to-best: multiples-cli warm is {seq_best / cli_warm_best:.1f}x faster than seq")


try:
    main()
except (Failure, OSError) as failure:
    print(f"compare-seq.sh: {failure}", file=sys.stderr)
    sys.exit(1)
PYTHON
