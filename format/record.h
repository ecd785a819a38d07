#pragma once
// Records of a scanned data file: where record n lies, the record buffer CLV
// (which LoadRecord in format/recordsource.h reads a record into), its label
// in the grid's first column, its fields as display text, and writing it back
// in place.
//
// Two record kinds: a file whose signature is "C3" has Clarion records (status
// byte, 32-bit chain, data area); any other file has dBase records (a deletion
// flag character, then the data area).
#include <cstdint>
#include <string>

#include "format/header.h"
#include "runtime/binfile.h"
#include "runtime/picture.h"

namespace vsk {

enum class RecordKind { Clarion, DBase };
RecordKind KindOf(const CFH& cfh);

// The record buffer: the one record last loaded. Its data area holds the whole
// record's data, and at least kDataSize bytes (blank behind the record's data).
struct CLV {
  static constexpr std::size_t kDataSize = 4096;
  std::int32_t THDNUMB = 0;  // instance number of the scanner that owns it
  std::int32_t RECNUMB = 0;
  std::uint8_t RECSTAT = 0;    // status byte; for the dBase kind the flag character
  std::int32_t DELCHAIN = 0;   // chain (memo pointer of an active record); 0 for dBase
  std::string RECDATA = std::string(kDataSize, ' ');  // data area, blank behind the record's data
};

inline constexpr std::uint8_t kStatusDeleted = 0x10;  // the only status bit that decides what a record shows
// An application holds the record for change: a write leaves such a record alone.
inline constexpr std::uint8_t kStatusHeld = 0x40;
// A record is taken whole: the header's record length is at most 32767, and a
// scan's data file has a raw buffer that holds that many bytes.
inline constexpr std::size_t kRecordBufferSize = 32768;

// LoadRecord results (format/recordsource.h).
enum : int {
  kRecordLoaded = 0,
  kRecordOutOfRange = 1,  // n outside 1..NUMRECS: nothing read, both buffers unchanged
  kRecordUnreadable = 2,  // the header counts the record but the file does not hold it whole
};

// 1-based position of record n: DATASTART + (n - 1) x RECLEN + 1; 0 when the
// header gives no sound position (negative record length or data start).
std::int64_t RecordPosition(const CFH& cfh, std::int64_t n);
// The first record the header counts that the file of fileSize bytes does not
// hold whole; 0 when it holds them all (or the header gives no sound position).
std::int64_t FirstRecordPastEnd(const CFH& cfh, std::int64_t fileSize);
// How every reader names such a record: "damaged file: record n lies past the
// end of the file".
std::string PastEndText(std::int64_t record);
// Bytes of a record that the buffer takes: RECLEN, the whole record; 0 for a
// record length below 1.
int RecordBytes(const CFH& cfh);

// Writes clv back over the record at position (from LoadRecord): the same bytes
// that LoadRecord took. Refuses (33) when no record is loaded (position 0) or
// when the write would reach past the end of the file, so the file's size never
// changes; otherwise returns the driver's result (5 for a read-only file, 90
// for a failed write).
int SaveRecord(BinFile& data, const CFH& cfh, const CLV& clv, std::int64_t position);

// The record as the file stores it: status byte, chain and data area (a
// dBase record: its flag and data), RecordBytes(cfh) bytes.
std::string RawRecord(const CFH& cfh, const CLV& clv);

// The grid's first column: Clarion: n as "n_6" then "*" when deleted (bit
// 0x10), else a blank; dBase: the flag character as stored.
std::string RecordLabel(const CLV& clv, RecordKind kind, std::int64_t n);
bool IsDeleted(const CLV& clv, RecordKind kind);

// Element e (from 0) of a field of the loaded record as display text (at most
// 255 characters): under an "@S" picture the first W raw characters, otherwise
// the value by type code formatted with the picture; a GROUP shows "::", an
// unknown type nothing. A plain field has element 0 only.
std::string FormatElement(const CLV& clv, const FieldEntry& entry, std::size_t e);
// A plain field as FormatElement shows it; a dimensioned field as its
// elements, each without surrounding blanks, joined by ", " (at most
// kArrayTextMax characters).
inline constexpr std::size_t kArrayTextMax = 16384;
std::string FormatField(const CLV& clv, const FieldEntry& entry);
// The same under the entry's picture read once (DescribePicture(entry.picture)),
// for work that formats a field of many records: AppendElement adds element
// e to out, FormatFieldInto replaces out with the field.
void AppendElement(const CLV& clv, const FieldEntry& entry, const PictureInfo& picture, std::size_t e,
                   std::string& out);
void FormatFieldInto(const CLV& clv, const FieldEntry& entry, const PictureInfo& picture, std::string& out);
// The most characters FormatFieldInto can give for the entry under picture,
// whatever the record holds: for a text picture its width, for LONG, SHORT
// and BYTE under a number, date or time picture what their widest value
// needs; kNoCellBound for the rest (reals, decimals, arrays, texts as numbers).
inline constexpr std::size_t kNoCellBound = static_cast<std::size_t>(-1);
std::size_t MaxCellLength(const FieldEntry& entry, const PictureInfo& picture);

}  // namespace vsk
