"""DataFile as a user meets it: the header, fields and keys, len(), records
one at a time and in a key's order, to_numpy's dtypes; the documentation that
help() and editors show; pandas imported only when used."""
import datetime
import decimal
import os
import pydoc
import subprocess
import sys

import numpy as np
import pytest

import veskor22


def test_header_fields_and_keys(files):
    with veskor22.DataFile(files / "TYPES.DAT") as f:
        h = f.header
        assert (h["records"], h["deleted_records"], h["active_records"]) == (7, 1, 6)
        assert h["memo_name"] == "NOTES" and h["protection"] == "none" and h["attributes"]["memo"]
        assert h["changed"] == datetime.datetime(2003, 11, 19, 16, 17, 7, 300000)
        assert len(f) == 7
        fields = f.fields
        assert [x.name for x in fields][:3] == ["T:ID", "T:NAME", "T:R"]
        assert fields[1] == veskor22.Field("T:NAME", "STRING", 12, (), "", 4, 0, 0)
        assert fields[5].type == "DECIMAL" and (fields[5].digits, fields[5].places) == (9, 2)
        assert fields[8].picture == "@D1"
        keys = f.keys
        assert keys[0] == veskor22.Key(1, "T:BY_ID", ("T:ID",), True, "unknown")
        assert keys[1].name == "T:BY_NAME" and not keys[1].unique and keys[1].case == "kept"
    with veskor22.DataFile(files / "OWNED.DAT") as f:
        assert f.header["protection"] == "owned, encrypted"
        assert f.header["attributes"]["owned"] and f.header["attributes"]["encrypted"]
    with veskor22.DataFile(files / "ARRAYS.DAT") as f:
        assert [x.dimensions for x in f.fields] == [(), (3,), (2, 3), (2,), (2,), (2, 2), ()]


def test_record_by_number(files):
    with veskor22.DataFile(files / "TYPES.DAT") as f:
        r = f.record(2)
        assert r["Record"] == 2 and r["Deleted"] is False and r["NAME"] == "BéRÜ"
        assert r["AMT"] == decimal.Decimal("9999999.99") and r["R"] == float("inf")
        assert r["BORN"] == datetime.date(2099, 12, 31) and r["AT"] == datetime.timedelta(hours=23, minutes=59,
                                                                                           seconds=59.99)
        assert r["NOTES"].endswith("end of a memo of two blocks")
        assert f.record(4)["Deleted"] is True  # a deleted record is still there by its number
        assert f.record(3)["BORN"] is None
        for bad in (0, 8, -1):
            with pytest.raises(IndexError):
                f.record(bad)
    with veskor22.DataFile(files / "ARRAYS.DAT") as f:
        r = f.record(1)
        assert isinstance(r["CODE"], list) and len(r["CODE"]) == 2 and len(r["CODE"][0]) == 3


def test_records_in_record_and_key_order(files):
    with veskor22.DataFile(files / "TYPES.DAT") as f:
        assert [r["Record"] for r in f.records()] == [1, 2, 3, 5, 6, 7]
        assert [r["Record"] for r in f.records(deleted=True)] == [1, 2, 3, 4, 5, 6, 7]
        assert [r["NAME"] for r in f.records(key="T:BY_NAME")] == ["", "  lead", "ADAMS", "BéRÜ", "CLARK", "EV"]
        assert [r["Record"] for r in f.records(key=1)] == [1, 2, 3, 5, 6, 7]
        assert [r["Record"] for r in f.records(dates="number")][:1] == [1]
    with veskor22.DataFile(files / "BIG.DAT") as f:
        rows = list(f.records(key=1))
        names = [r["NAME"] for r in rows]
        assert names == sorted(names) and len(rows) == len(f) - len(f) // 7


def test_to_numpy_dtypes(files):
    with veskor22.DataFile(files / "TYPES.DAT") as f:
        a = f.to_numpy(deleted=True)
    assert list(a) == ["Record", "Deleted", "ID", "NAME", "R", "B", "S", "AMT", "WHOLE", "HUGE", "BORN", "AT",
                       "PLAIN", "TINY", "NOTES"]
    dtypes = {k: str(v.dtype) for k, v in a.items()}
    assert dtypes == {
        "Record": "int64", "Deleted": "bool", "ID": "int32", "NAME": "object", "R": "float64", "B": "uint8",
        "S": "int16", "AMT": "object", "WHOLE": "int64", "HUGE": "object", "BORN": "datetime64[D]",
        "AT": "timedelta64[ms]", "PLAIN": "int32", "TINY": "object", "NOTES": "object"}
    assert a["BORN"][0] == np.datetime64("1801-01-01") and np.isnat(a["BORN"][2])
    assert a["AT"][1] == np.timedelta64(86399990, "ms")
    assert a["AMT"][0] == decimal.Decimal("-0.01")
    with veskor22.DataFile(files / "ARRAYS.DAT") as f:
        arrays = f.to_numpy()
        assert arrays["CODE"].shape == (2, 2, 3) and arrays["B"].dtype == np.uint8
        assert f.to_numpy(decimals="float")["AMT"].dtype == np.float64
        assert list(f.to_numpy(["q"], limit=1)) == ["Record", "Q"]
        # Reads after close are refused.
    with pytest.raises(ValueError, match="closed"):
        f.to_numpy()


def test_documentation_for_every_public_name():
    for name in veskor22.__all__:
        obj = getattr(veskor22, name)
        assert obj.__doc__ and obj.__doc__.strip(), name
    for name in ("header", "fields", "keys", "record", "records", "to_numpy", "to_pandas", "close"):
        assert getattr(veskor22.DataFile, name).__doc__, name
    text = pydoc.render_doc(veskor22.read_dat, renderer=pydoc.plaintext)
    assert "decimals" in text and "DamagedFileError" in text
    stub = os.path.join(os.path.dirname(veskor22.__file__), "__init__.pyi")
    with open(stub) as s:
        stub_text = s.read()
    for name in veskor22.__all__:
        assert name in stub_text, name


def test_pandas_only_when_used(files):
    # Without pandas the module imports, to_numpy works, and read_dat says what is missing.
    script = (
        "import sys; sys.modules['pandas'] = None\n"
        "import veskor22\n"
        "assert 'pandas' not in [m for m in sys.modules if sys.modules[m] is not None]\n"
        "print(len(veskor22.DataFile(sys.argv[1]).to_numpy()['ID']))\n"
        "try:\n"
        "    veskor22.read_dat(sys.argv[1])\n"
        "except ImportError as e:\n"
        "    print(e)\n")
    r = subprocess.run([sys.executable, "-c", script, str(files / "TYPES.DAT")], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    count, message = r.stdout.splitlines()
    assert count == "6" and "need pandas" in message and "python3-pandas" in message


def test_scattered_records_read_together_are_each_read_alone(files):
    # Near neighbours (read through their gaps), far ones, repeats and a
    # backward run, in one list: each row as record(n) reads it on its own.
    with veskor22.DataFile(files / "BIG.DAT") as f:
        total = len(f)
        numbers = [total, 3, 4, 6, 3, 9000, 9002, total - 1, 1, 20000, 19999, 19998, 4, 150, total]
        together = list(f._rows(numbers, deleted=True, errors="raise"))
        assert [r["Record"] for r in together] == numbers
        for n, row in zip(numbers, together):
            assert row == f.record(n)
