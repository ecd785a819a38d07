"""Clarion data files (.DAT, with their key files .K01... and memo file .MEM)
straight into pandas and NumPy.

    import veskor22
    df = veskor22.read_dat("CUSTOMER.DAT", key=1)          # a pandas DataFrame
    with veskor22.DataFile("CUSTOMER.DAT") as f:
        print(f.header["records"], [x.name for x in f.fields])
        first = f.record(1)                                # a dict

Values keep the types the file gives them: LONG int32, SHORT int16, BYTE uint8,
REAL float64, DECIMAL int64 (no fraction, at most 18 digits) or
decimal.Decimal (or float64 with decimals="float"), texts str (through the
file's code page, CP437 unless another is given), LONG dates and times (by
their picture in the file, or named) as dates and times since midnight, with
0 as NaT. The records are read without holding the interpreter lock, on all
cores; owned and encrypted files read as plain ones.
"""

import collections as _collections
import datetime as _datetime
import warnings as _warnings

from . import _core

__all__ = [
    "read_dat", "DataFile", "Field", "Key", "Error", "OpenError", "NotADataFileError", "DamagedFileError",
    "MissingMemoError", "MissingKeyError", "CompressedFileError", "DamageWarning", "code_pages",
]


class Error(Exception):
    """A data file (or a key or memo file beside it) that cannot be read; the
    message is the reason vskdump gives for the same file."""


class OpenError(Error, OSError):
    """The system would not open or read the file ("cannot open: No such file
    or directory")."""


class NotADataFileError(Error):
    """The file does not begin with the data file signature."""


class DamagedFileError(Error):
    """A damaged data, key or memo file: its head cannot be trusted, a record
    lies past the end of the file, a key's pages or a memo's blocks cannot be
    followed. With errors="warn" the rows read before the damage are returned
    instead, with a DamageWarning."""


class MissingMemoError(Error):
    """The header names a memo file that is not beside the data file (memo=False
    reads without the memo column)."""


class MissingKeyError(Error):
    """The key file of the order asked for is not beside the data file."""


class CompressedFileError(Error):
    """The file's records are compressed, in a layout this reader does not know:
    its header, fields and keys can be read, its records cannot."""


class DamageWarning(UserWarning):
    """What errors="warn" reports: the damage after which the rows stop."""


_core.set_error_classes({
    "open": OpenError,
    "not_a_data_file": NotADataFileError,
    "damaged": DamagedFileError,
    "missing_memo": MissingMemoError,
    "missing_key": MissingKeyError,
    "compressed": CompressedFileError,
    "argument": ValueError,
})

_DAMAGE_CLASSES = {"damaged": DamagedFileError}

Field = _collections.namedtuple("Field", "name type size dimensions picture offset digits places")
Field.__doc__ = """A field of the record: name (as the file holds it, prefix included), type
("LONG", "REAL", "STRING", "BYTE", "SHORT", "GROUP", "DECIMAL"), size (the bytes
of one element), dimensions (elements per dimension, () for a plain field),
picture (as the file holds it), offset (in the record's data), digits and
places (of a DECIMAL: digits before and after the point)."""

Key = _collections.namedtuple("Key", "number name components unique case")
Key.__doc__ = """A key of the file: number (from 1, as in .K01), name, components (the
names of its fields), unique (no duplicates allowed) and case ("ignored" when
its key file compares texts without regard to case, "kept", or "unknown").
Names are as the file holds them, prefix included."""

# Clarion day 0 is 28 December 1800.
_DAY_ZERO = _datetime.date(1800, 12, 28)


def code_pages():
    """The names of the code pages a file's texts can be read in ("CP437", ...)."""
    return list(_core.code_pages())


def _check(name, value, allowed):
    if value not in allowed:
        raise ValueError("%s must be one of %s, not %r" % (name, ", ".join(repr(a) for a in allowed), value))


def _names(value, what):
    if value is None:
        return []
    if isinstance(value, str):
        return [value]
    names = list(value)
    for n in names:
        if not isinstance(n, str):
            raise TypeError("%s must name columns by str, not %r" % (what, n))
    return names


def _limit(limit):
    if limit is None:
        return -1
    if isinstance(limit, bool) or not isinstance(limit, int) or limit < 0:
        raise ValueError("limit must be a whole number of rows, at least 0, not %r" % (limit,))
    return limit


def _report(damage, errors, stacklevel=3):
    """Raises the damage a read ended with, or warns of it under errors="warn"."""
    if damage is None:
        return
    kind, reason = damage
    if errors == "warn":
        _warnings.warn(DamageWarning(reason), stacklevel=stacklevel + 1)
        return
    raise _DAMAGE_CLASSES.get(kind, Error)(reason)


class DataFile:
    """A Clarion data file opened for reading.

    DataFile(path, codepage=None): codepage names the code page of the
    file's texts (code_pages() lists them; CP437 unless given). Raises
    OpenError, NotADataFileError or DamagedFileError for a file that cannot be
    read. Use it as a context manager (or call close()):

        with DataFile("CUSTOMER.DAT") as f:
            f.header, f.fields, f.keys, len(f), f.record(1)
            for row in f.records(key=1): ...
            arrays = f.to_numpy()
            df = f.to_pandas()
    """

    def __init__(self, path, codepage=None):
        self._path = str(path)
        self._file = _core.File(self._path, codepage)
        self._keys = None

    # The file itself.

    @property
    def path(self):
        """The path the file was opened by."""
        return self._path

    @property
    def header(self):
        """The header facts as a dict: signature, file_size, record_length,
        records (deleted ones included), active_records, deleted_records,
        fields, keys, pictures, arrays, data_start, record_name, memo_name,
        file_prefix, record_prefix, memo_length, memo_width, change_date and
        change_time (as stored), changed (a datetime, or None), protection
        ("none", "owned", "encrypted" or "owned, encrypted"), attribute_word
        and attributes (locked, owned, encrypted, memo, compressed, reclaim,
        read_only, create as booleans)."""
        h = self._open().header()
        h["changed"] = _changed(h["change_date"], h["change_time"])
        return h

    @property
    def fields(self):
        """The record's fields in file order, as Field named tuples."""
        return [Field(*f) for f in self._open().fields()]

    @property
    def keys(self):
        """The file's keys in file order, as Key named tuples."""
        if self._keys is None:
            self._keys = [Key(*k) for k in self._open().keys()]
        return list(self._keys)

    def __len__(self):
        """The records the header counts, deleted ones included."""
        return self._open().records()

    def close(self):
        """Closes the file; reading it afterwards raises ValueError."""
        self._file = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        state = "closed" if self._file is None else "%d records" % len(self)
        return "<veskor22.DataFile %r, %s>" % (self._path, state)

    def _open(self):
        if self._file is None:
            raise ValueError("I/O operation on a closed DataFile")
        return self._file

    def _key_number(self, key):
        if key is None:
            return 0
        if isinstance(key, bool):
            raise TypeError("key must be a key's number or name, not %r" % (key,))
        if isinstance(key, int):
            return key
        if isinstance(key, str):
            want = key.upper()
            for k in self.keys:
                if want in (k.name.upper(), k.name.split(":", 1)[-1].upper()):
                    return k.number
            raise ValueError("no key %s in the file" % key)
        raise TypeError("key must be a key's number or name, not %r" % (key,))

    def _read(self, *, key=None, columns=None, deleted=False, memo=True, dates="iso", date_fields=(),
              time_fields=(), decimals="exact", limit=None, records=None, numpy_units=False, jobs=0):
        _check("dates", dates, ("iso", "number"))
        _check("decimals", decimals, ("exact", "float"))
        return self._open().read(
            self._key_number(key), bool(deleted), bool(memo), dates == "iso", _names(date_fields, "date_fields"),
            _names(time_fields, "time_fields"), decimals == "float", "D" if numpy_units else "ns",
            "ms" if numpy_units else "ns", _limit(limit), _names(columns, "columns"), records, jobs)

    # Records one at a time.

    def record(self, n):
        """Record number n (from 1, deleted ones counted) as a dict: Record,
        Deleted, then each field by name (a dimensioned field as a list, nested
        by dimension) and the memo. Raises IndexError for a number outside 1 to
        len(self), DamagedFileError for a record the file does not hold."""
        if isinstance(n, bool) or not isinstance(n, int):
            raise TypeError("record numbers are whole numbers, not %r" % (n,))
        if n < 1 or n > len(self):
            raise IndexError("record %d is outside 1 to %d" % (n, len(self)))
        rows = list(self._rows([n], deleted=True, errors="raise"))
        return rows[0]

    def records(self, key=None, deleted=False, *, memo=True, dates="iso", date_fields=(), time_fields=(),
                decimals="exact", errors="raise"):
        """The records as dicts (as record() gives them), in record order or
        in the order of key (a number from 1, or a key's name); deleted
        records only with deleted=True. Damage met on the way raises
        DamagedFileError after the rows before it (errors="warn": a
        DamageWarning, and the iteration ends)."""
        _check("errors", errors, ("raise", "warn"))
        k = self._key_number(key)
        options = dict(memo=memo, dates=dates, date_fields=date_fields, time_fields=time_fields, decimals=decimals)
        if k == 0:
            total = len(self)

            def numbers():
                for start in range(1, total + 1, 1024):
                    yield range(start, min(total, start + 1023) + 1)
            return self._chunks(numbers(), None, deleted, errors, options)
        order, damage = self._open().key_order(k)
        chunks = (order[i:i + 1024] for i in range(0, len(order), 1024))
        return self._chunks(chunks, damage, deleted, errors, options)

    def _chunks(self, chunks, damage, deleted, errors, options):
        for chunk in chunks:
            rows = self._rows(list(chunk), deleted=True, errors=errors, **options)
            for row in rows:
                if deleted or not row["Deleted"]:
                    yield row
            if rows.stopped:
                return
        _report(damage, errors)

    def _rows(self, numbers, *, deleted, errors, **options):
        numbers_read, columns, damage, stopped = self._read(deleted=deleted, records=[int(n) for n in numbers],
                                                            numpy_units=True, jobs=1, **options)
        _report(damage, errors, stacklevel=4)
        lists = [(name, array.tolist()) for name, _, array, _, _ in columns]
        rows = _Rows()
        for i, n in enumerate(numbers_read.tolist()):
            row = {"Record": n}
            for name, values in lists:
                row[name] = values[i]
            rows.append(row)
        rows.stopped = stopped
        return rows

    # Whole columns.

    def to_numpy(self, columns=None, *, key=None, deleted=False, memo=True, dates="iso", date_fields=(),
                 time_fields=(), decimals="exact", errors="raise", limit=None):
        """The records as a dict of NumPy arrays, one per field (a dimensioned
        field as one array of rows x its dimensions), "Record" first, then
        "Deleted" with deleted=True, and the memo (str) last. dtypes: LONG
        int32, SHORT int16, BYTE uint8, REAL float64, DECIMAL int64 or
        Decimal objects (float64 with decimals="float"), texts str objects,
        dates datetime64[D] and times timedelta64[ms] (NaT for none). The
        other arguments are those of read_dat()."""
        _check("errors", errors, ("raise", "warn"))
        record, cols, damage, _ = self._read(key=key, columns=columns, deleted=deleted, memo=memo, dates=dates,
                                             date_fields=date_fields, time_fields=time_fields, decimals=decimals,
                                             limit=limit, numpy_units=True)
        _report(damage, errors)
        out = {"Record": record}
        for name, _, array, _, _ in cols:
            out[name] = array
        return out

    def to_pandas(self, columns=None, *, key=None, deleted=False, memo=True, dates="iso", date_fields=(),
                  time_fields=(), decimals="exact", arrays="columns", errors="raise", limit=None):
        """The records as a pandas DataFrame: see read_dat()."""
        _check("errors", errors, ("raise", "warn"))
        _check("arrays", arrays, ("columns", "lists"))
        pd = _pandas()
        import numpy as np
        record, cols, damage, _ = self._read(key=key, columns=columns, deleted=deleted, memo=memo, dates=dates,
                                             date_fields=date_fields, time_fields=time_fields, decimals=decimals,
                                             limit=limit)
        _report(damage, errors)
        data = {}
        for name, _, array, dims, element_names in cols:
            if not dims:
                data[name] = array
            elif arrays == "columns":
                flat = array.reshape(len(record), -1)
                for j, element in enumerate(element_names):
                    data[element] = flat[:, j]
            else:
                cells = np.empty(len(record), dtype=object)
                for i, value in enumerate(array.tolist()):
                    cells[i] = value
                data[name] = cells
        del cols
        return pd.DataFrame(data, index=pd.Index(record, name="Record"), copy=False)


class _Rows(list):
    stopped = False  # damage ended the rows


def _changed(date, time):
    if not 4 <= date <= 109211:
        return None
    day = _DAY_ZERO + _datetime.timedelta(days=date)
    if 1 <= time <= 8640000:
        return _datetime.datetime.combine(day, _datetime.time()) + _datetime.timedelta(milliseconds=(time - 1) * 10)
    return _datetime.datetime.combine(day, _datetime.time())


def _pandas():
    try:
        import pandas
    except ImportError as e:
        raise ImportError("veskor22.read_dat and DataFile.to_pandas need pandas, which is not installed "
                          "(Debian: apt install python3-pandas); DataFile.to_numpy and records() work without it"
                          ) from e
    return pandas


def read_dat(path, *, key=None, columns=None, deleted=False, memo=True, codepage=None, dates="iso",
             date_fields=(), time_fields=(), decimals="exact", arrays="columns", errors="raise", limit=None):
    """Reads a Clarion data file into a pandas DataFrame.

    The index is the record number ("Record", from 1); then one column per
    field, named without its prefix (a dimensioned field one column per
    element, "NUM_Q[1]", "NUM_Q[2]", ..., or with arrays="lists" one column of
    lists, nested by dimension), and the memo as text, named as the header
    names it. Group fields have no column of their own (their members do).

    key: None for record order, or a key's number (from 1, its file .K01...)
        or name: the records that key's file holds, in its order.
    columns: names of the columns to read, in their order (with or without
        the prefix, in any case; "NUM_Q[3]" picks one element).
    deleted: deleted records too, and a bool column "Deleted".
    memo: False leaves the memo out (and the memo file alone).
    codepage: the code page of the texts (code_pages() lists them; CP437).
    dates: "iso" reads LONG fields whose picture in the file is a date (@D)
        or time (@T) picture, or that date_fields / time_fields name, as
        datetime64[ns] and timedelta64[ns] (time since midnight); 0, and a
        value outside the run time's range (dates 4 to 109211, times 1 to
        8,640,000), is NaT. "number" reads them as the stored numbers.
    decimals: "exact" reads a DECIMAL with a fraction as decimal.Decimal,
        "float" as float64 (as pandas.read_csv would).
    errors: "raise" raises DamagedFileError for damage met while reading;
        "warn" returns the rows read before it, with a DamageWarning naming it.
    limit: at most this many rows.

    Raises OpenError, NotADataFileError, DamagedFileError, MissingMemoError,
    MissingKeyError, CompressedFileError (all veskor22.Error) with the reasons vskdump gives, and
    ValueError for an option that names nothing in the file. Needs pandas
    (imported only here); DataFile.to_numpy() does not.
    """
    _check("errors", errors, ("raise", "warn"))
    _check("arrays", arrays, ("columns", "lists"))
    _pandas()
    with DataFile(path, codepage=codepage) as f:
        return f.to_pandas(columns, key=key, deleted=deleted, memo=memo, dates=dates, date_fields=date_fields,
                           time_fields=time_fields, decimals=decimals, arrays=arrays, errors=errors, limit=limit)
