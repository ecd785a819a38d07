"""Reads from several Python threads at once: each gets its own file's rows,
and the interpreter keeps running other threads while a read is under way."""
import threading
import time

import pandas as pd

import veskor22


def test_two_files_from_two_threads(files):
    paths = [files / "BIG.DAT", files / "OWNED.DAT"]
    alone = [veskor22.read_dat(p, deleted=True) for p in paths]
    results, failures = {}, []

    def reader(i):
        try:
            for round in range(5):
                results[(i, round)] = veskor22.read_dat(paths[i], deleted=True)
        except Exception as e:  # reported by the main thread
            failures.append(e)

    threads = [threading.Thread(target=reader, args=(i,)) for i in (0, 1)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not failures and not any(t.is_alive() for t in threads)
    for (i, _), df in results.items():
        pd.testing.assert_frame_equal(df, alone[i])


def test_one_data_file_shared_by_threads(files):
    with veskor22.DataFile(files / "BIG.DAT") as f:
        want = f.to_numpy(key=1)["ID"]
        got, failures = [], []

        def reader():
            try:
                got.append(f.to_numpy(key=1)["ID"])
            except Exception as e:
                failures.append(e)

        threads = [threading.Thread(target=reader) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=120)
        assert not failures and len(got) == 4
        assert all((g == want).all() for g in got)


def test_other_threads_run_while_reads_run(files):
    # Python work on this thread goes on at much its own pace while another
    # thread reads: the reads do not hold the interpreter lock.
    def spin(seconds):
        n, end = 0, time.monotonic() + seconds
        while time.monotonic() < end:
            n += 1
        return n

    baseline = spin(0.3)
    stop = threading.Event()

    def reads():
        with veskor22.DataFile(files / "BIG.DAT") as f:
            while not stop.is_set():
                f.to_numpy(["id", "bal", "r", "since"], key=1, decimals="float", deleted=True)

    t = threading.Thread(target=reads)
    t.start()
    try:
        time.sleep(0.05)
        during = spin(0.3)
    finally:
        stop.set()
        t.join()
    assert during > 0.3 * baseline, (during, baseline)
