// The extension module veskor22._core: a data file opened for reading, its
// head as Python values and its records as NumPy arrays. The records are read
// with the interpreter lock released, on all cores (python/columns.h); only
// the Python objects (texts, decimals) are made with it held. The public API
// and its documentation are in the package (veskor22/__init__.py).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format/fieldtype.h"
#include "format/scramble.h"
#include "python/columns.h"
#include "runtime/codepage.h"
#include "runtime/fixedtext.h"

namespace py = pybind11;
using namespace vsk;
using namespace vsk::python;

namespace {

// The package's exception classes, handed over when it is imported.
py::dict& ErrorClasses() {
  static py::dict* classes = new py::dict();  // lives as long as the interpreter
  return *classes;
}

const char* KindName(FailureKind k) {
  switch (k) {
    case FailureKind::Open: return "open";
    case FailureKind::NotDataFile: return "not_a_data_file";
    case FailureKind::Damaged: return "damaged";
    case FailureKind::MissingMemo: return "missing_memo";
    case FailureKind::MissingKey: return "missing_key";
    case FailureKind::Compressed: return "compressed";
    case FailureKind::Argument: return "argument";
  }
  return "damaged";
}

[[noreturn]] void Raise(const Failure& f) {
  py::dict& classes = ErrorClasses();
  const char* kind = KindName(f.kind);
  if (classes.contains(kind)) {
    PyErr_SetObject(py::object(classes[kind]).ptr(), py::str(f.reason).ptr());
    throw py::error_already_set();
  }
  throw std::runtime_error(f.reason);
}

// Each byte of a code page as its Unicode code point.
struct CodePoints {
  std::array<Py_UCS4, 256> of{};
  std::array<bool, 256> ascii{};
  explicit CodePoints(CodePage cp) {
    const Utf8Table& t = Utf8TableOf(cp);
    for (int b = 0; b < 256; ++b) {
      const unsigned char* u = reinterpret_cast<const unsigned char*>(t.bytes[b]);
      Py_UCS4 c;
      switch (t.length[b]) {
        case 1: c = u[0]; break;
        case 2: c = ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu); break;
        case 3: c = ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu); break;
        default: c = ((u[0] & 0x07u) << 18) | ((u[1] & 0x3Fu) << 12) | ((u[2] & 0x3Fu) << 6) | (u[3] & 0x3Fu);
      }
      of[b] = c;
      ascii[b] = c < 0x80;
    }
  }
  // A new reference to the text of the bytes.
  PyObject* Text(const char* p, std::size_t n) const {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    Py_UCS4 max = 0;
    for (std::size_t i = 0; i < n; ++i) max = std::max(max, of[b[i]]);
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(n), max);
    if (!s) throw py::error_already_set();
    const int kind = PyUnicode_KIND(s);
    void* data = PyUnicode_DATA(s);
    if (n == 0) return s;
    if (max < 0x80 && std::all_of(b, b + n, [this](unsigned char c) { return of[c] == c; })) {
      std::memcpy(data, p, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) PyUnicode_WRITE(kind, data, static_cast<Py_ssize_t>(i), of[b[i]]);
    }
    return s;
  }
};

py::dtype DtypeOf(Cell c, const ReadOptions& o) {
  switch (c) {
    case Cell::UInt8: return py::dtype("uint8");
    case Cell::Int16: return py::dtype("int16");
    case Cell::Int32: return py::dtype("int32");
    case Cell::Int64: return py::dtype("int64");
    case Cell::Float64: return py::dtype("float64");
    case Cell::Date: return py::dtype(o.dateUnit == DateUnit::Days ? "datetime64[D]" : "datetime64[ns]");
    case Cell::Time: return py::dtype(o.timeUnit == TimeUnit::Milliseconds ? "timedelta64[ms]" : "timedelta64[ns]");
    case Cell::Bool: return py::dtype("bool");
    case Cell::Decimal:
    case Cell::Text: return py::dtype("O");
  }
  return py::dtype("O");
}

// The column's cells of every piece in one array of rows x its elements
// (shaped by its dimensions); each piece's cells are freed once copied.
py::array Gather(Table& t, std::size_t i, const ReadOptions& o, const CodePoints& cps, const py::object& decimal) {
  const Column& c = t.columns[i];
  std::vector<py::ssize_t> shape = {static_cast<py::ssize_t>(t.rows)};
  for (int d : c.dims) shape.push_back(d);
  py::array out(DtypeOf(c.cell, o), shape);
  const std::size_t w = CellWidth(c.cell);
  const std::size_t per = c.elements();
  if (w) {
    char* dst = static_cast<char*>(out.mutable_data());
    for (Piece& p : t.pieces) {
      if (p.rows == 0) continue;
      std::vector<unsigned char>& cells = p.columns[i].fixed;
      if (cells.empty()) continue;
      std::memcpy(dst, cells.data(), cells.size());
      dst += cells.size();
      std::vector<unsigned char>().swap(cells);
    }
    return out;
  }
  PyObject** dst = static_cast<PyObject**>(out.mutable_data());
  std::size_t k = 0;
  for (Piece& p : t.pieces) {
    if (p.rows == 0) continue;
    Piece::Cells& cells = p.columns[i];
    std::uint64_t start = 0;
    for (std::size_t j = 0; j < p.rows * per; ++j, ++k) {
      const std::uint64_t end = cells.ends[j];
      const char* b = cells.bytes.data() + start;
      const std::size_t n = static_cast<std::size_t>(end - start);
      PyObject* v;
      if (c.cell == Cell::Decimal && n == 1 && b[0] == kNoDecimal) {
        v = py::none().release().ptr();
      } else if (c.cell == Cell::Decimal) {
        py::object d = decimal(py::str(b, n));
        v = d.release().ptr();
      } else {
        v = cps.Text(b, n);
      }
      PyObject* old = dst[k];
      dst[k] = v;
      Py_XDECREF(old);
      start = end;
    }
    std::vector<char>().swap(cells.bytes);
    std::vector<std::uint64_t>().swap(cells.ends);
  }
  return out;
}

// A data file opened for reading (veskor22.DataFile wraps it).
class File {
 public:
  File(const std::string& path, const std::optional<std::string>& codepage) {
    CodePage cp = CodePage::CP437;
    if (codepage) {
      auto found = CodePageByName(*codepage);
      if (!found) {
        std::string known;
        for (const std::string& name : CodePageNames()) known += (known.empty() ? "" : ", ") + name;
        throw py::value_error("unknown code page \"" + *codepage + "\" (known: " + known + ")");
      }
      cp = *found;
    }
    std::optional<Failure> f;
    {
      py::gil_scoped_release unlocked;
      f = DataSource::Open(path, cp, source_);
    }
    if (f) Raise(*f);
    points_ = std::make_unique<CodePoints>(cp);
  }

  std::int64_t Records() const { return source_->head().cfh.NUMRECS; }

  py::dict Header() const {
    const Head& h = source_->head();
    const CFH& c = h.cfh;
    py::dict d;
    d["signature"] = c.SIGNATURE;
    d["file_size"] = h.FILSIZE;
    d["record_length"] = c.RECLEN;
    d["records"] = c.NUMRECS;
    d["active_records"] = std::int64_t{c.NUMRECS} - c.NUMDELS;
    d["deleted_records"] = c.NUMDELS;
    d["fields"] = h.fields.size();
    d["keys"] = h.keys.size();
    d["pictures"] = h.pictures.size();
    d["arrays"] = h.arrays.size();
    d["data_start"] = c.DATASTART;
    d["record_name"] = source_->Name(c.RECNAME);
    d["memo_name"] = source_->Name(c.MEMNAME);
    d["file_prefix"] = source_->Name(c.FILEPRE);
    d["record_prefix"] = source_->Name(c.RECPRE);
    d["memo_length"] = c.MEMOLEN;
    d["memo_width"] = c.MEMOWID;
    d["change_date"] = c.CHGDATE;
    d["change_time"] = c.CHGTIME;
    d["protection"] = ProtectionText(h.scrambling.protection);
    d["attribute_word"] = c.ATTRIBUTES;
    py::dict a;
    const std::pair<const char*, std::uint16_t> bits[] = {
        {"locked", kAttrLocked},         {"owned", kAttrOwned},     {"encrypted", kAttrEncrypted},
        {"memo", kAttrMemo},             {"compressed", kAttrCompressed}, {"reclaim", kAttrReclaim},
        {"read_only", kAttrReadOnly},    {"create", kAttrCreate}};
    for (const auto& [name, bit] : bits) a[name] = (c.ATTRIBUTES & bit) != 0;
    d["attributes"] = a;
    return d;
  }

  // (name, type, size, dimensions, picture, offset, digits, places) per field.
  py::list Fields() const {
    const Head& h = source_->head();
    py::list out;
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
      const FieldDescriptor& d = h.fields[i];
      const FieldTypeTraits* t = FieldTypeOf(d.FldType);
      std::string type = t && !t->listingWord.empty() ? Upper(t->listingWord) : "TYPE " + std::to_string(d.FldType);
      const ArrayShape shape = FieldShape(h, i);
      out.append(py::make_tuple(source_->Name(d.FldName), type, d.FldLength, py::tuple(py::cast(shape.dims)),
                                source_->Utf8(source_->Picture(i)), d.FldOffset, d.FldDecSig, d.FldDecDec));
    }
    return out;
  }

  // (number, name, components, unique, case) per key.
  py::list Keys() const {
    const Head& h = source_->head();
    py::list out;
    for (std::size_t k = 0; k < h.keys.size(); ++k) {
      const KeyDescriptor& key = h.keys[k];
      py::list parts;
      for (const KeyComponent& c : key.components) {
        if (c.CompField >= 1 && c.CompField <= h.fields.size())
          parts.append(source_->Name(h.fields[c.CompField - 1].FldName));
        else
          parts.append(py::none());
      }
      std::string keyCase;
      {
        py::gil_scoped_release unlocked;
        keyCase = source_->KeyCaseText(static_cast<int>(k) + 1);
      }
      out.append(py::make_tuple(k + 1, source_->Name(key.KeyName), py::tuple(parts),
                                (key.KeyFlags & kKeyDuplicates) == 0, keyCase));
    }
    return out;
  }

  // The record numbers in key k's order, and the damage that ended the walk
  // (as (kind, reason), or None).
  py::tuple KeyOrder(int k) const {
    auto records = std::make_unique<std::vector<std::int64_t>>();
    std::optional<Failure> damage, f;
    DamageLog notes;
    {
      py::gil_scoped_release unlocked;
      f = source_->KeyOrder(k, *records, damage, notes);
    }
    if (f) Raise(*f);
    return py::make_tuple(Owned(std::move(records)), DamageOf(WithDamage(damage, notes)));
  }

  // Reads the rows asked for: (record numbers, [(name, kind, array,
  // dimensions, element names)], damage, whether the damage ended the rows).
  py::tuple Read(int key, bool deleted, bool memo, bool clocks, std::vector<std::string> dateFields,
                 std::vector<std::string> timeFields, bool decimalsAsFloat, const std::string& dateUnit,
                 const std::string& timeUnit, std::int64_t limit, std::vector<std::string> columns,
                 std::optional<std::vector<std::int64_t>> records, int jobs) const {
    ReadOptions o;
    o.key = key;
    o.deleted = deleted;
    o.memo = memo;
    o.clocks = clocks;
    o.dateFields = std::move(dateFields);
    o.timeFields = std::move(timeFields);
    o.decimalsAsFloat = decimalsAsFloat;
    o.dateUnit = dateUnit == "D" ? DateUnit::Days : DateUnit::Nanoseconds;
    o.timeUnit = timeUnit == "ms" ? TimeUnit::Milliseconds : TimeUnit::Nanoseconds;
    o.limit = limit;
    o.columns = std::move(columns);
    o.records = std::move(records);
    o.jobs = jobs;
    Table t;
    std::optional<Failure> f;
    {
      py::gil_scoped_release unlocked;
      f = source_->Read(o, t);
    }
    if (f) Raise(*f);
    // The record numbers, then each column.
    auto numbers = std::make_unique<std::vector<std::int64_t>>();
    numbers->reserve(t.rows);
    for (Piece& p : t.pieces) {
      numbers->insert(numbers->end(), p.record.begin(), p.record.end());
      std::vector<std::int64_t>().swap(p.record);
    }
    py::object decimal = py::module_::import("decimal").attr("Decimal");
    py::list out;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      const Column& c = t.columns[i];
      const char* kind = c.kind == Column::Memo ? "memo" : c.kind == Column::Deleted ? "deleted" : "field";
      out.append(py::make_tuple(c.name, kind, Gather(t, i, o, *points_, decimal), py::tuple(py::cast(c.dims)),
                                c.elementNames));
    }
    return py::make_tuple(Owned(std::move(numbers)), out, DamageOf(t.damage), t.stopped);
  }

 private:
  // A NumPy array over the vector, which it then owns.
  static py::array Owned(std::unique_ptr<std::vector<std::int64_t>> v) {
    std::vector<std::int64_t>* raw = v.release();
    py::capsule owner(raw, [](void* p) { delete static_cast<std::vector<std::int64_t>*>(p); });
    return py::array_t<std::int64_t>({static_cast<py::ssize_t>(raw->size())}, raw->data(), owner);
  }
  static py::object DamageOf(const std::optional<Failure>& f) {
    if (!f) return py::none();
    return py::make_tuple(KindName(f->kind), f->reason);
  }

  std::unique_ptr<DataSource> source_;
  std::unique_ptr<CodePoints> points_;
};

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The reader under veskor22: a data file's head and records as NumPy arrays.";
  m.def(
      "set_error_classes", [](py::dict classes) { ErrorClasses() = classes; },
      "Hands the package's exception classes (by failure kind) to the reader.");
  m.def("code_pages", &CodePageNames, "The names of the code pages a file's texts can be read in.");
  py::class_<File>(m, "File", "A data file opened for reading.")
      .def(py::init<const std::string&, const std::optional<std::string>&>(), py::arg("path"),
           py::arg("codepage") = py::none())
      .def("records", &File::Records, "The records the header counts, deleted ones included.")
      .def("header", &File::Header, "The header facts as a dict.")
      .def("fields", &File::Fields, "The field descriptors as tuples.")
      .def("keys", &File::Keys, "The key descriptors as tuples.")
      .def("key_order", &File::KeyOrder, py::arg("key"), "The record numbers in a key's order, and any damage.")
      .def("read", &File::Read, py::arg("key"), py::arg("deleted"), py::arg("memo"), py::arg("clocks"),
           py::arg("date_fields"), py::arg("time_fields"), py::arg("decimals_as_float"), py::arg("date_unit"),
           py::arg("time_unit"), py::arg("limit"), py::arg("columns"), py::arg("records"), py::arg("jobs"),
           "Reads records into NumPy arrays: (record numbers, columns, damage, stopped).");
}
