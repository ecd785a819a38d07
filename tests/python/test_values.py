"""Every value read_dat reads equals what vskdump --csv writes for the same
file, options and order, dtype by dtype: over the fixture files and every
sample file."""
import datetime
import decimal
import glob
import math
import os

import numpy as np
import pandas as pd
import pytest

import veskor22
from conftest import dump_csv, vskdump


def same(value, text, dtype, column):
    """Whether a DataFrame cell holds the value of vskdump's CSV text."""
    where = "%s: %r against %r" % (column, value, text)
    if dtype == np.dtype("datetime64[ns]"):
        if pd.isna(value):
            # No date (empty), or a number outside the run time's range.
            assert text == "" or text.lstrip("-").isdigit(), where
        else:
            assert value.strftime("%Y-%m-%d") == text, where
    elif dtype == np.dtype("timedelta64[ns]"):
        if pd.isna(value):
            assert text == "" or text.lstrip("-").isdigit(), where
        else:
            h, m, s = text.split(":")
            want = datetime.timedelta(hours=int(h), minutes=int(m), seconds=float(s))
            assert abs(value.to_pytimedelta() - want) < datetime.timedelta(microseconds=1), where
    elif dtype == np.dtype("float64"):
        want = float(text)
        if math.isnan(want):
            assert math.isnan(value), where
        else:
            assert value == want and math.copysign(1, value) == math.copysign(1, want), where
    elif dtype == np.dtype("bool"):
        assert value == (text == "1"), where
    elif dtype.kind in "iu":
        assert value == int(text), where
    elif isinstance(value, decimal.Decimal):
        assert str(value) == text, where
    else:
        assert isinstance(value, str) and value == text, where


def check_against_vskdump(path, *, args=(), **options):
    """read_dat(path, **options) against vskdump --csv args path, cell by cell."""
    header, rows = dump_csv(path, *args)
    df = veskor22.read_dat(path, **options)
    assert df.index.name == "Record"
    assert list(df.index) == [int(r[0]) for r in rows]
    assert len(df.columns) == len(header) - 1
    for j, name in enumerate(header[1:]):
        column = df.columns[j]
        # Names without their prefix.
        assert column == name.split(":", 1)[-1], (column, name)
        values = df.iloc[:, j]
        for i, row in enumerate(rows):
            same(values.iloc[i], row[j + 1], values.dtype, column)
    return df


TYPES_DTYPES = {
    "ID": "int32", "NAME": "object", "R": "float64", "B": "uint8", "S": "int16", "AMT": "object",
    "WHOLE": "int64", "HUGE": "object", "BORN": "datetime64[ns]", "AT": "timedelta64[ns]", "PLAIN": "int32",
    "TINY": "object", "NOTES": "object",
}


def test_types_keep_their_dtypes_and_values(files):
    df = check_against_vskdump(files / "TYPES.DAT", args=("--all", "--dates", "iso"), deleted=True)
    assert {c: str(t) for c, t in df.dtypes.items()} == dict(Deleted="bool", **TYPES_DTYPES)
    # Exact decimals, the special reals and the empty dates as they are.
    assert df.loc[1, "AMT"] == decimal.Decimal("-0.01") and df.loc[1, "HUGE"] == 123456789012345678901
    assert df.loc[2, "R"] == math.inf and df.loc[3, "R"] == -math.inf and math.isnan(df.loc[7, "R"])
    assert math.copysign(1, df.loc[5, "R"]) == -1
    assert pd.isna(df.loc[3, "BORN"]) and pd.isna(df.loc[5, "BORN"]) and pd.isna(df.loc[5, "AT"])
    assert df.loc[2, "BORN"] == pd.Timestamp("2099-12-31") and df.loc[2, "AT"] == pd.Timedelta("23:59:59.99")
    assert df.loc[2, "NAME"] == "BéRÜ" and df.loc[5, "NAME"] == "EV" and df.loc[6, "NAME"] == "  lead"
    assert df.loc[5, "NOTES"] == "Memo über" and df.loc[3, "NOTES"] == ""
    assert df.loc[4, "Deleted"] and not df.loc[1, "Deleted"]


@pytest.mark.parametrize("options, args", [
    (dict(), ("--dates", "iso")),                                        # deleted records left out
    (dict(dates="number"), ()),                                          # the stored numbers
    (dict(date_fields=["plain"], time_fields=["T:ID"]), ("--dates", "iso", "--date-field", "plain",
                                                         "--time-field", "T:ID")),
    (dict(key=1, deleted=True), ("--key", "1", "--all", "--dates", "iso")),
    (dict(key="by_name"), ("--key", "2", "--dates", "iso")),
    (dict(memo=False), ("--no-memo", "--dates", "iso")),
    (dict(limit=3, deleted=True), ("--limit", "3", "--all", "--dates", "iso")),
    (dict(columns=["t:name", "NOTES", "amt"]), ("--fields", "Record,T:NAME,NOTES,T:AMT", "--dates", "iso")),
])
def test_options_read_what_vskdump_writes(files, options, args):
    check_against_vskdump(files / "TYPES.DAT", args=args, **options)


def test_decimals_as_floats_are_what_read_csv_reads(files):
    df = veskor22.read_dat(files / "TYPES.DAT", decimals="float", deleted=True)
    header, rows = dump_csv(files / "TYPES.DAT", "--all")
    for name in ("AMT", "HUGE", "TINY"):
        assert df[name].dtype == np.dtype("float64")
        j = [h.split(":", 1)[-1] for h in header].index(name)
        assert list(df[name]) == [float(r[j]) for r in rows]
    assert df["WHOLE"].dtype == np.dtype("int64")


def test_owned_and_encrypted_twin_reads_as_the_plain_file(files):
    for key in (None, 1, 2):
        twin = check_against_vskdump(files / "OWNED.DAT", args=("--dates", "iso") + (("--key", str(key)) if key else ()),
                                     key=key)
        pd.testing.assert_frame_equal(twin, veskor22.read_dat(files / "TYPES.DAT", key=key))


@pytest.mark.parametrize("codepage, codec", [
    ("CP437", "cp437"), ("cp850", "cp850"), ("1252", "cp1252"), ("ISO-8859-1", "latin-1"), ("MAZOVIA", None)])
def test_code_pages(files, codepage, codec):
    df = check_against_vskdump(files / "TYPES.DAT", args=("--codepage", codepage, "--dates", "iso"),
                               codepage=codepage)
    if codec:
        assert df.loc[2, "NAME"] == b"B\x82R\x9a".decode(codec)


def test_arrays_as_columns_and_as_lists(files):
    path = files / "ARRAYS.DAT"
    wide = check_against_vskdump(path, args=("--dates", "iso"))
    assert list(wide.columns[:4]) == ["ID", "Q[1]", "Q[2]", "Q[3]"]
    assert wide["Q[1]"].dtype == np.dtype("int16") and wide["B[2,2]"].dtype == np.dtype("uint8")
    lists = veskor22.read_dat(path, arrays="lists")
    assert list(lists.columns) == ["ID", "Q", "CODE", "AMT", "R", "B", "TAIL"]
    for i in lists.index:
        assert lists.loc[i, "Q"] == [wide.loc[i, "Q[%d]" % k] for k in (1, 2, 3)]
        # Nested by dimension, the last index fastest.
        assert lists.loc[i, "CODE"] == [[wide.loc[i, "CODE[%d,%d]" % (a, b)] for b in (1, 2, 3)] for a in (1, 2)]
        assert lists.loc[i, "B"] == [[wide.loc[i, "B[%d,%d]" % (a, b)] for b in (1, 2)] for a in (1, 2)]
    one = veskor22.read_dat(path, columns=["CODE[2,3]", "q"])
    assert list(one.columns) == ["CODE[2,3]", "Q[1]", "Q[2]", "Q[3]"]
    assert list(one["CODE[2,3]"]) == list(wide["CODE[2,3]"])


@pytest.mark.parametrize("options, args", [
    (dict(deleted=True), ("--all",)),
    (dict(key=1), ("--key", "1")),
    (dict(key=1, deleted=True, columns=["MEMO", "since"]), ("--key", "1", "--all", "--fields", "Record,Deleted,MEMO,BIG:SINCE")),
])
def test_many_records_over_all_cores(files, options, args):
    df = check_against_vskdump(files / "BIG.DAT", args=args + ("--dates", "iso"), **options)
    assert len(df) > 20000


def sample_files():
    folder = os.environ.get("VSK_SAMPLES_DIR") or os.environ.get("VSK_SAMPLES_DIR_CONFIGURED", "")
    return sorted(p for p in glob.glob(os.path.join(folder, "*")) if p.lower().endswith(".dat"))


@pytest.mark.parametrize("name", [os.path.basename(p) for p in sample_files()] or ["(none)"])
def test_every_sample_file(samples, name):
    path = os.path.join(samples, name)
    check_against_vskdump(path, args=("--all", "--dates", "iso"), deleted=True)
    with veskor22.DataFile(path) as f:
        keys = f.keys
    for k in keys:
        args = ("--key", str(k.number), "--dates", "iso")
        code, _, err = vskdump("--csv", *args, path)
        if code == 0:
            check_against_vskdump(path, args=args, key=k.number)
        else:
            # A sample without its key files: the same reason.
            with pytest.raises(veskor22.Error) as e:
                veskor22.read_dat(path, key=k.number)
            assert err.strip().endswith(str(e.value))
