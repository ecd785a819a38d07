#pragma once
// Owned and encrypted twins of plain fixture files: the plain bytes XORed with
// a 2-byte key unit by unit, as the run time stores such files. The units are
// taken from the DataFileSpec the plain file was written from, not from the readers in
// format/, so a reader that finds the wrong units cannot agree with this.
//
//   std::string plain = BuildDataFile(spec);
//   WriteFileBytes(dir.File("OWNED.DAT"), OwnDataFile(plain, spec, {0x5A, 0xC3}, true));
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/datafile_writer.h"

namespace vsk::fixture {

struct XorKey {
  std::uint8_t k0 = 0;  // bytes 0, 2, 4, ... of a unit
  std::uint8_t k1 = 0;  // bytes 1, 3, 5, ...
};

// XORs bytes [start, start + length) of s as one unit; the last byte of an
// odd-length unit stays as it is.
void XorUnit(std::string& s, std::size_t start, std::size_t length, XorKey key);

// The owned (and, with encrypted, encrypted) twin of a plain data file written
// from the DataFileSpec: the attribute word gains the owned bit (and the encrypted bit),
// the header from offset 4, each field descriptor, each key descriptor head
// and component, and each picture descriptor (pictureLengths gives the
// lengths of the pictures spec.tablesAfterKeys holds, in order) are scrambled;
// encrypted also scrambles every record after its 5-byte head. The key is the
// one the header's zero bytes at offsets 11 and 12 then show.
std::string OwnDataFile(std::string plain, const DataFileSpec& spec, XorKey key, bool encrypted,
                        const std::vector<int>& pictureLengths = {});

// A memo file of an encrypted data file: each block's 252 text bytes scrambled.
std::string EncryptMemoFile(std::string plain, XorKey key);
// A key file with every 512-byte page scrambled as a unit.
std::string ScrambleKeyFile(std::string plain, XorKey key);

}  // namespace vsk::fixture
