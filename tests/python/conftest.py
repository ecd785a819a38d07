"""Shared fixtures of the Python module's tests: the data files written by
write_fixtures, the sample files (when they are there) and vskdump's output
of any of them, the independent check of every value read."""
import csv
import io
import os
import subprocess

import pytest


@pytest.fixture(scope="session")
def files(tmp_path_factory):
    """The folder of fixture files (write_fixtures.cpp names them)."""
    folder = tmp_path_factory.mktemp("fixtures")
    subprocess.run([os.environ["VSK_PY_FIXTURES"], str(folder)], check=True)
    return folder


def samples_dir():
    return os.environ.get("VSK_SAMPLES_DIR") or os.environ.get("VSK_SAMPLES_DIR_CONFIGURED", "")


@pytest.fixture(scope="session")
def samples():
    """The sample folder; the test is skipped when it is absent."""
    folder = samples_dir()
    if not folder or not os.path.isdir(folder):
        pytest.skip("sample folder %s is absent" % (folder or "(none)"))
    return folder


def vskdump(*args):
    """vskdump's exit code, output and error output."""
    r = subprocess.run([os.environ["VSKDUMP"], *map(str, args)], capture_output=True)
    return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")


def dump_csv(path, *args):
    """vskdump --csv of the file as (header, rows); fails the test on an error."""
    code, out, err = vskdump("--csv", *args, path)
    assert code == 0, err
    rows = list(csv.reader(io.StringIO(out, newline="")))
    return rows[0], rows[1:]


def dump_error(path, *args):
    """The reason vskdump gives for the file ("vskdump: FILE: reason")."""
    code, _, err = vskdump("--csv", *args, path)
    assert code == 1, err
    line = err.strip().splitlines()[-1]
    prefix = "vskdump: %s: " % path
    assert line.startswith(prefix), line
    return line[len(prefix):]
