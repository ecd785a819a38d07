"""read_dat(decimals="float") beside what a user does today, vskdump --csv to a
file and then pandas.read_csv of it, on the generated customer file of a
million records (VSK_BENCH_RECORDS or --records says otherwise), in one run.
Each read runs in a process of its own, best of --repeat runs, with its peak
memory; the goals: at most 0.5 of today's time, and no more peak memory than
read_csv's. Beside them, read_dat in the order of key 1 (by ID, the file's
order) and key 2 (by name, which jumps around the file), against record
order."""
import argparse
import os
import resource
import subprocess
import sys
import time

CHILD = r"""
import resource, sys, time
sys.path.insert(0, sys.argv[1])
import pandas, veskor22
what, path = sys.argv[2], sys.argv[3]
start = time.perf_counter()
if what == "read_csv":
    df = pandas.read_csv(path)
elif what == "read_dat":
    df = veskor22.read_dat(path, decimals="float")
elif what == "read_dat_numbers":
    df = veskor22.read_dat(path, decimals="float", dates="number")
else:
    df = veskor22.read_dat(path, decimals="float", key=int(what[-1]))
seconds = time.perf_counter() - start
assert len(df) > 0
print(seconds, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, len(df), len(df.columns))
"""


def child(pythonpath, what, path):
    out = subprocess.run([sys.executable, "-c", CHILD, pythonpath, what, path], check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), int(out[1]) / 1024.0, int(out[2]), int(out[3])


def vskdump_csv(vskdump, path, csv):
    with open(csv, "wb") as out:
        start = time.perf_counter()
        p = subprocess.Popen([vskdump, "--csv", path], stdout=out)
        _, status, usage = os.wait4(p.pid, 0)
        seconds = time.perf_counter() - start
    assert status == 0, "vskdump failed"
    return seconds, usage.ru_maxrss / 1024.0


def main():
    a = argparse.ArgumentParser(description=__doc__)
    a.add_argument("--vskdump", required=True)
    a.add_argument("--generate", required=True)
    a.add_argument("--pythonpath", required=True)
    a.add_argument("--data", required=True)
    a.add_argument("--records", type=int, default=int(os.environ.get("VSK_BENCH_RECORDS", "1000000")))
    a.add_argument("--repeat", type=int, default=3)
    o = a.parse_args()
    os.makedirs(o.data, exist_ok=True)
    path = os.path.join(o.data, "PYCUST%d.DAT" % o.records)
    csv = os.path.join(o.data, "PYCUST%d.csv" % o.records)
    keys = [path[:-4] + ".K0%d" % k for k in (1, 2)]
    if not all(os.path.exists(p) for p in [path] + keys):
        print("generating %d records in %s and its keys 1 and 2 ..." % (o.records, path), flush=True)
        tmp = os.path.join(o.data, "tmp%d.DAT" % o.records)
        subprocess.run([o.generate, tmp, str(o.records), "1", "2"], check=True)
        for k, key in enumerate(keys, 1):
            os.replace(tmp[:-4] + ".K0%d" % k, key)
        os.replace(tmp, path)
    best = {}

    def keep(label, seconds, peak):
        s, p = best.get(label, (float("inf"), 0.0))
        best[label] = (min(s, seconds), max(p, peak))

    rows = None
    for _ in range(o.repeat):
        keep("vskdump --csv", *vskdump_csv(o.vskdump, path, csv))
        s, p, rows, cols = child(o.pythonpath, "read_csv", csv)
        keep("pandas.read_csv", s, p)
        s, p, _, _ = child(o.pythonpath, "read_dat", path)
        keep('read_dat(decimals="float")', s, p)
        s, p, _, _ = child(o.pythonpath, "read_dat_numbers", path)
        keep('read_dat(..., dates="number")', s, p)
        for k in (1, 2):
            s, p, _, _ = child(o.pythonpath, "read_dat_key%d" % k, path)
            keep('read_dat(..., key=%d)' % k, s, p)
    os.remove(csv)
    size = os.path.getsize(path) / (1024.0 * 1024.0)
    print("%s: %d rows read, %.1f MB, %d columns; %d cores; best of %d" % (path, rows, size, cols, os.cpu_count(),
                                                                         o.repeat))
    for label, (s, p) in best.items():
        print("%-32s %9.1f ms  peak memory %7.1f MB" % (label, s * 1000, p))
    today = best["vskdump --csv"][0] + best["pandas.read_csv"][0]
    ours, ours_peak = best['read_dat(decimals="float")']
    ratio = ours / today
    memory = ours_peak / best["pandas.read_csv"][1]
    print("vskdump --csv + read_csv: %.1f ms" % (today * 1000))
    print("read_dat: %.3f of that time (goal at most 0.5: %s)" % (ratio, "met" if ratio <= 0.5 else "NOT met"))
    print("read_dat: %.3f of read_csv's peak memory (goal at most 1: %s)" % (memory,
                                                                           "met" if memory <= 1 else "NOT met"))
    for k in (1, 2):
        print("read_dat(key=%d): %.2f times record order" % (k, best['read_dat(..., key=%d)' % k][0] / ours))
    return 0 if ratio <= 0.5 and memory <= 1 else 1


if __name__ == "__main__":
    sys.exit(main())
