#pragma once
// Owned and encrypted data files. Their stored bytes are XORed with a 2-byte
// key (K0, K1) unit by unit: within a unit, bytes 0, 2, 4, ... with K0 and
// bytes 1, 3, 5, ... with K1, the last byte of an odd-length unit left as it
// is. An owned file scrambles the header from offset 4 on (81 bytes) and each
// descriptor (field, key head, key component, picture, array); an encrypted one
// also each record's bytes after its 5-byte head and each memo block's 252 text
// bytes. The key is not stored: it is recovered from header bytes that are zero
// in a plain header.
//
// Unscrambling happens in one place, below every reader: the file's BinFile
// gets a mask (SetMask) that turns stored bytes into plain ones on every read
// and back on every write, so the head, record, memo and key readers and
// writers see plain bytes only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/binfile.h"

namespace vsk {

enum class Protection { None, Owned, Encrypted, OwnedEncrypted };
Protection ProtectionOf(std::uint16_t attributes);
// "none", "owned", "encrypted" or "owned, encrypted".
std::string ProtectionText(Protection p);
inline bool ScramblesDescriptors(Protection p) { return p == Protection::Owned || p == Protection::OwnedEncrypted; }
inline bool ScramblesRecords(Protection p) { return p == Protection::Encrypted || p == Protection::OwnedEncrypted; }

struct ScrambleKey {
  std::uint8_t k0 = 0;  // meets the unit's bytes 0, 2, 4, ...
  std::uint8_t k1 = 0;  // and bytes 1, 3, 5, ...
  bool operator==(const ScrambleKey&) const = default;
};

// What a head reader found out about the scrambling of its file.
struct Scrambling {
  Protection protection = Protection::None;
  ScrambleKey key;
  bool keyFound = true;  // false for a protected file for which no key candidate gives a consistent header
};

// XORs bytes [from, from + n) of a unit of unitLength bytes, held at p.
void ScrambleUnitBytes(unsigned char* p, std::size_t n, std::size_t from, std::size_t unitLength, ScrambleKey key);

// Where the scrambled units of a data file lie. Descriptor units are listed one
// by one; records repeat from dataStart every recordLength bytes.
struct ScrambleLayout {
  struct Unit {
    std::int64_t start = 0;
    std::int64_t length = 0;
  };
  std::vector<Unit> units;  // in file order, not overlapping
  bool records = false;
  std::int64_t dataStart = 0;
  std::int64_t recordLength = 0;
};

// The masks for the data file, for its memo file and for its key files (pages
// as units).
BinFile::Mask DataFileMask(ScrambleLayout layout, ScrambleKey key);
BinFile::Mask MemoFileMask(ScrambleKey key);
BinFile::Mask KeyFileMask(ScrambleKey key);
// The masks a head's companion files are read through: the memo file's when
// the records are scrambled, the key files' (tried when a key file does not
// read as stored) when the head is; empty otherwise.
BinFile::Mask MemoMaskOf(const Scrambling& s);
BinFile::Mask KeyPagesMaskOf(const Scrambling& s);

}  // namespace vsk
