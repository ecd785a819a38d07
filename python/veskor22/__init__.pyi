# Types of the veskor22 package, for editors and type checkers.
import decimal
from os import PathLike
from typing import Any, Dict, Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy
import pandas

_Path = Union[str, "PathLike[str]"]
_Names = Union[str, Sequence[str], None]

class Error(Exception): ...
class OpenError(Error, OSError): ...
class NotADataFileError(Error): ...
class DamagedFileError(Error): ...
class MissingMemoError(Error): ...
class MissingKeyError(Error): ...
class CompressedFileError(Error): ...
class DamageWarning(UserWarning): ...

class Field(NamedTuple):
    """A field of the record."""
    name: str
    type: str
    size: int
    dimensions: Tuple[int, ...]
    picture: str
    offset: int
    digits: int
    places: int

class Key(NamedTuple):
    """A key of the file."""
    number: int
    name: str
    components: Tuple[Optional[str], ...]
    unique: bool
    case: str

def code_pages() -> List[str]:
    """The names of the code pages a file's texts can be read in."""

class DataFile:
    """A Clarion data file opened for reading."""
    def __init__(self, path: _Path, codepage: Optional[str] = ...) -> None: ...
    @property
    def path(self) -> str:
        """The path the file was opened by."""
    @property
    def header(self) -> Dict[str, Any]:
        """The header facts as a dict."""
    @property
    def fields(self) -> List[Field]:
        """The record's fields in file order."""
    @property
    def keys(self) -> List[Key]:
        """The file's keys in file order."""
    def __len__(self) -> int:
        """The records the header counts, deleted ones included."""
    def close(self) -> None:
        """Closes the file."""
    def __enter__(self) -> "DataFile": ...
    def __exit__(self, *exc: Any) -> bool: ...
    def record(self, n: int) -> Dict[str, Any]:
        """Record number n (from 1) as a dict, with its Deleted flag."""
    def records(self, key: Union[int, str, None] = ..., deleted: bool = ..., *, memo: bool = ...,
                dates: str = ..., date_fields: _Names = ..., time_fields: _Names = ..., decimals: str = ...,
                errors: str = ...) -> Iterator[Dict[str, Any]]:
        """The records as dicts, in record order or a key's order."""
    def to_numpy(self, columns: _Names = ..., *, key: Union[int, str, None] = ..., deleted: bool = ...,
                 memo: bool = ..., dates: str = ..., date_fields: _Names = ..., time_fields: _Names = ...,
                 decimals: str = ..., errors: str = ..., limit: Optional[int] = ...) -> Dict[str, numpy.ndarray]:
        """The records as a dict of typed NumPy arrays."""
    def to_pandas(self, columns: _Names = ..., *, key: Union[int, str, None] = ..., deleted: bool = ...,
                  memo: bool = ..., dates: str = ..., date_fields: _Names = ..., time_fields: _Names = ...,
                  decimals: str = ..., arrays: str = ..., errors: str = ...,
                  limit: Optional[int] = ...) -> pandas.DataFrame:
        """The records as a pandas DataFrame (see read_dat)."""

def read_dat(path: _Path, *, key: Union[int, str, None] = ..., columns: _Names = ..., deleted: bool = ...,
             memo: bool = ..., codepage: Optional[str] = ..., dates: str = ..., date_fields: _Names = ...,
             time_fields: _Names = ..., decimals: str = ..., arrays: str = ..., errors: str = ...,
             limit: Optional[int] = ...) -> pandas.DataFrame:
    """Reads a Clarion data file into a pandas DataFrame indexed by record number."""
