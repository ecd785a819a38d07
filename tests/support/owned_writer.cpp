/*
 * Turns plain fixture bytes into their scrambled twins by walking the units in file order and
 * passing each to XorUnit. The key starts again at k0 in each unit, so the boundaries matter as
 * much as the key. A second XorUnit over the same range restores the bytes.
 */
#include "tests/support/owned_writer.h"

namespace vsk::fixture {

void XorUnit(std::string& s, std::size_t start, std::size_t length, XorKey key) {
  for (std::size_t i = 0; i < length && start + i < s.size(); ++i) {
    if (length % 2 == 1 && i + 1 == length) break;
    s[start + i] = static_cast<char>(static_cast<unsigned char>(s[start + i]) ^ (i % 2 ? key.k1 : key.k0));
  }
}

std::string OwnDataFile(std::string plain, const DataFileSpec& spec, XorKey key, bool encrypted,
                        const std::vector<int>& pictureLengths) {
  const Layout layout = LayOut(spec);
  plain[2] = static_cast<char>(plain[2] | 0x02 | (encrypted ? 0x04 : 0));
  XorUnit(plain, 4, 81, key);
  std::size_t at = 85;
  // With two fields the loop ends at 85 + 54 = 139, where the key descriptors start.
  for (std::size_t f = 0; f < spec.fields.size(); ++f, at += 27) XorUnit(plain, at, 27, key);
  for (const KeySpec& k : spec.keys) {
    XorUnit(plain, at, 19, key);
    at += 19;
    for (std::size_t c = 0; c < k.fields.size(); ++c, at += 6) XorUnit(plain, at, 6, key);
  }
  for (int length : pictureLengths) {
    XorUnit(plain, at, 2 + static_cast<std::size_t>(length), key);
    at += 2 + static_cast<std::size_t>(length);
  }
  if (encrypted) {
    const std::size_t start = static_cast<std::size_t>(layout.dataStart);
    const std::size_t recLen = static_cast<std::size_t>(layout.recordLength);
    // A record cut short at the end of the file stays plain.
    for (std::size_t r = start; r + recLen <= plain.size(); r += recLen) XorUnit(plain, r + 5, recLen - 5, key);
  }
  return plain;
}

std::string EncryptMemoFile(std::string plain, XorKey key) {
  // Starts past the 6-byte header; each block's 4-byte link stays readable.
  for (std::size_t b = 6; b < plain.size(); b += 256) XorUnit(plain, b + 4, 252, key);
  return plain;
}

std::string ScrambleKeyFile(std::string plain, XorKey key) {
  for (std::size_t p = 0; p < plain.size(); p += 512) XorUnit(plain, p, 512, key);
  return plain;
}

}  // namespace vsk::fixture
