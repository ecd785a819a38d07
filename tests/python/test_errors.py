"""Each failure as its exception, with the reason vskdump gives for the same
file; errors="warn" returns the rows read before the damage, as vskdump
writes them, with a warning naming it."""
import csv
import io
import warnings

import numpy as np

import pytest

import veskor22
from conftest import dump_csv, dump_error, vskdump


@pytest.mark.parametrize("name, args, options, error", [
    ("MISSING.DAT", (), {}, veskor22.OpenError),
    ("NOTDATA.DAT", (), {}, veskor22.NotADataFileError),
    ("BADHEAD.DAT", (), {}, veskor22.DamagedFileError),
    ("NOMEMO.DAT", (), {}, veskor22.MissingMemoError),
    ("PACKED.DAT", (), {}, veskor22.CompressedFileError),
    ("ARRAYS.DAT", ("--key", "1"), {"key": 1}, ValueError),
    ("TYPES.DAT", ("--fields", "NOPE"), {"columns": ["NOPE"]}, ValueError),
    ("CUT.DAT", (), {}, veskor22.DamagedFileError),
    ("BADMEMO.DAT", (), {}, veskor22.DamagedFileError),
    ("BADKEY.DAT", ("--key", "1"), {"key": 1}, veskor22.DamagedFileError),
])
def test_each_failure_with_vskdumps_reason(files, name, args, options, error):
    path = files / name
    code, _, err = vskdump("--csv", *args, path)
    assert code in (1, 2), err
    reason = err.strip().splitlines()[-1].split(": ", 2)[-1]
    with pytest.raises(error) as e:
        veskor22.read_dat(path, **options)
    got = str(e.value)
    # The memo's hint names this module's option instead of vskdump's.
    assert got.replace("memo=False reads", "--no-memo exports") == reason
    if error is not ValueError:
        assert isinstance(e.value, veskor22.Error)


def check_rows_against(df, csv_text):
    """The rows read equal the rows vskdump wrote (a value it wrote empty is None or NaN)."""
    rows = list(csv.reader(io.StringIO(csv_text, newline="")))[1:]
    assert list(df.index) == [int(r[0]) for r in rows]
    for name in ("NAME", "NOTES", "AMT"):
        if name not in df.columns:
            continue
        j = list(df.columns).index(name) + 1
        for value, row in zip(df[name], rows):
            assert (row[j] == "" and value is None) or str(value) == row[j], (name, value, row[j])


def test_a_value_that_cannot_be_read(files):
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        exact = veskor22.read_dat(files / "BADVALUE.DAT", errors="warn")
        floats = veskor22.read_dat(files / "BADVALUE.DAT", errors="warn", decimals="float")
    assert exact.loc[2, "AMT"] is None and exact.loc[1, "AMT"] is not None
    assert np.isnan(floats.loc[2, "AMT"]) and floats.loc[2, "NAME"] == exact.loc[2, "NAME"]


def test_compressed_records_but_a_readable_head(files):
    with veskor22.DataFile(files / "PACKED.DAT") as f:
        assert f.header["attributes"]["compressed"] and len(f) == 7 and f.fields[0].name == "T:ID"
        with pytest.raises(veskor22.CompressedFileError):
            f.record(1)


def test_missing_file_is_an_os_error(files):
    with pytest.raises(OSError, match="No such file or directory"):
        veskor22.DataFile(files / "MISSING.DAT")


def test_a_missing_key_file(files, tmp_path):
    plain = (files / "TYPES.DAT").read_bytes()
    (tmp_path / "LONE.DAT").write_bytes(plain)
    with pytest.raises(veskor22.MissingKeyError, match="missing key file LONE.K01"):
        veskor22.read_dat(tmp_path / "LONE.DAT", key=1, memo=False)
    assert dump_error(tmp_path / "LONE.DAT", "--key", "1", "--no-memo") == "missing key file LONE.K01"


@pytest.mark.parametrize("name, args, options", [
    ("CUT.DAT", ("--dates", "iso"), {}),
    ("BADMEMO.DAT", ("--dates", "iso"), {}),
    ("BADKEY.DAT", ("--dates", "iso", "--key", "1"), {"key": 1}),
    ("BADVALUE.DAT", ("--dates", "iso", "--all"), {"deleted": True}),
    ("DUPKEY.DAT", ("--dates", "iso", "--key", "1"), {"key": 1}),
    ("GAPKEY.DAT", ("--dates", "iso", "--key", "1"), {"key": 1}),
])
def test_warn_returns_what_could_be_read(files, name, args, options):
    path = files / name
    code, out, err = vskdump("--csv", *args, path)
    assert code == 1
    rows_written = len(out.splitlines()) - 1
    reason = err.strip().split(": ", 2)[-1]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        df = veskor22.read_dat(path, errors="warn", **options)
    assert [str(w.message) for w in caught] == [reason]
    assert caught[0].category is veskor22.DamageWarning
    assert len(df) == rows_written > 0
    check_rows_against(df, out)
    with veskor22.DataFile(path) as f:
        with pytest.warns(veskor22.DamageWarning):
            rows = list(f.records(errors="warn", **options))
        assert [r["Record"] for r in rows] == list(df.index)
        with pytest.raises(veskor22.DamagedFileError):
            list(f.records(**options))


def test_a_record_past_the_end(files):
    with veskor22.DataFile(files / "CUT.DAT") as f:
        assert f.record(4)["ID"] == 4
        with pytest.raises(veskor22.DamagedFileError, match="record 5 lies past the end of the file"):
            f.record(5)


@pytest.mark.parametrize("options", [
    {"dates": "text"}, {"decimals": "double"}, {"arrays": "rows"}, {"errors": "ignore"}, {"limit": -1},
    {"codepage": "CP999"}, {"key": "NO_SUCH_KEY"},
])
def test_bad_options(files, options):
    with pytest.raises(ValueError):
        veskor22.read_dat(files / "TYPES.DAT", **options)
