#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# compare-seq.sh [--rounds N] [--floor MULTIPLES_FLOOR] [MULTIPLES_CLI]
#
# Times a built multiples-cli side by side with seq(1) writing the same kind
# of text, then the whole range 1..536870911 on cold and on warm memory next
# to multiples-floor (the sequence obtained and written alone), on all cores
# and on two (taskset -c 0,1), and compares the peak resident size with the
# sequence's size.
#
#   MULTIPLES_CLI  path of multiples-cli (default: build/release/cli/multiples-cli
#                  under the repository root)
#   --floor PATH   path of multiples-floor (default: bench/multiples-floor in
#                  the build that holds MULTIPLES_CLI)
#   --rounds N     cold/warm pairs for the whole range (default 3); the seq
#                  comparison runs max(5, 2N - 1) rounds
#
# All output goes to /dev/null or through pipes: nothing is written to disk.
# Exits 0 when every command ran and succeeded, 1 when one failed, 2 on wrong
# usage.

set -euo pipefail

usage() {
    sed -n '2,15s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
    exit 2
}

repo_root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
rounds=3
cli=
floor=
while [[ $# -gt 0 ]]; do
    case $1 in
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

if [[ ! -x $cli ]]; then
    echo "compare-seq.sh: no executable multiples-cli at '$cli' (build it first, or pass its path)" >&2
    exit 1
fi
if [[ ! -x $floor ]]; then
    echo "compare-seq.sh: no executable multiples-floor at '$floor' (build it first, or pass --floor)" >&2
    exit 1
fi
for tool in seq python3 taskset; do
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
exec python3 -B - "$cli" "$seq_path" "$rounds" "$floor" "$taskset_path" <<'PYTHON'
import os
import statistics
import subprocess
import sys
import time

cli, seq, rounds, floor, taskset = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]

N_SEQ = 50_000_000
FULL = 536_870_911
SEQUENCE_BYTES = 4 * FULL          # 2147483644: the numbers 1..b as 32-bit integers
TEXT_BYTES = 1_931_489_636         # the answer text for 1..536870911
MIB = 1 << 20
SEQUENCE_PAGES = (SEQUENCE_BYTES + 4095) // 4096 * 4096
BOUND = SEQUENCE_PAGES + 64 * MIB
COLD_SLEEP = 6.0                   # this VM hands freed memory to its host after about 2 s


class Failure(Exception):
    pass


def run(argv):
    """Runs argv with standard output on /dev/null; returns wall, user and sys
    seconds and the peak resident size in bytes of that one child."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(devnull)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise Failure(f"'{' '.join(argv)}' exited with status {code}")
    return {"wall": wall, "user": usage.ru_utime, "sys": usage.ru_stime,
            "rss": usage.ru_maxrss * 1024}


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

    # --- the whole range against the floor, cold and warm ----------------
    # Each program's cold run comes after COLD_SLEEP idle, its warm run at
    # once after it; the two programs alternate, first on every core, then
    # on two.
    full_argv = [cli, "1", str(FULL)]
    floor_argv = [floor, str(FULL)]
    print(f"== multiples-cli 1 {FULL} > /dev/null against multiples-floor {FULL} "
          f"(the sequence alone), {rounds} rounds each: cold (after {COLD_SLEEP:.0f} s idle), then warm (at once)")
    results = {}
    for cores, prefix in (("all cores", []), ("taskset -c 0,1", [taskset, "-c", "0,1"])):
        for i in range(rounds):
            for name, argv in (("multiples-cli", full_argv), ("floor", floor_argv)):
                time.sleep(COLD_SLEEP)
                c = run(prefix + argv)
                w = run(prefix + argv)
                results.setdefault((cores, name, "cold"), []).append(c)
                results.setdefault((cores, name, "warm"), []).append(w)
                for state, r in (("cold", c), ("warm", w)):
                    print(f"  {cores:14} round {i + 1} {name:13} {state}: wall {ms(r['wall'])}  "
                          f"user {ms(r['user'])}  sys {ms(r['sys'])}  peak RSS {mib(r['rss'])}")

    def walls(key):
        return [r["wall"] for r in results[key]]

    print()
    print("  | cores | state | multiples-cli best / median | floor best / median | cli / floor (best) |")
    print("  |---|---|---:|---:|---:|")
    for cores in ("all cores", "taskset -c 0,1"):
        for state in ("warm", "cold"):
            c, f = walls((cores, "multiples-cli", state)), walls((cores, "floor", state))
            print(f"  | {cores} | {state} | {min(c) * 1000:.0f} / {statistics.median(c) * 1000:.0f} ms | "
                  f"{min(f) * 1000:.0f} / {statistics.median(f) * 1000:.0f} ms | {min(c) / min(f):.2f}x |")

    cli_runs = [r for (cores, name, _), rs in results.items() if name == "multiples-cli" for r in rs]
    peak = max(r["rss"] for r in cli_runs)
    print()
    print("== peak memory of multiples-cli, whole range")
    print(f"  sequence {SEQUENCE_PAGES} + 64 MiB = {BOUND} bytes ({mib(BOUND).strip()})")
    print(f"  highest peak RSS seen: {peak} bytes ({mib(peak).strip()}), "
          f"{'within' if peak <= BOUND else 'ABOVE'} that by {mib(abs(BOUND - peak)).strip()}; "
          f"{mib(peak - SEQUENCE_PAGES).strip()} above the sequence")
    print()

    warm_best = min(walls(("all cores", "multiples-cli", "warm")))
    cold_best = min(walls(("all cores", "multiples-cli", "cold")))
    floor_warm = min(walls(("all cores", "floor", "warm")))
    print("== against the team's targets (figures only; the exit status ignores them)")
    ratio_warm = seq_best / cli_warm_best
    rows = [
        (f"warm whole range <= 1.5x the floor: best {warm_best:.3f} s vs floor {floor_warm:.3f} s "
         f"({warm_best / floor_warm:.2f}x)", warm_best <= 1.5 * floor_warm),
        (f"cold whole range <= 0.8 s: best {cold_best:.3f} s", cold_best <= 0.8),
        (f">= 60x faster than seq at N = 5x10^7, warm: best-to-best {ratio_warm:.1f}x", ratio_warm >= 60),
        (f"peak RSS <= sequence + 64 MiB: {mib(peak).strip()} vs {mib(BOUND).strip()}", peak <= BOUND),
    ]
    for text, met in rows:
        print(f"  {'met    ' if met else 'NOT met'}  {text}")


try:
    main()
except (Failure, OSError) as failure:
    print(f"compare-seq.sh: {failure}", file=sys.stderr)
    sys.exit(1)
PYTHON
