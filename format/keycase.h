#pragma once
// Whether a key compares its text without regard to case. The key's
// descriptor does not say; its key file does: a key that ignores case stores
// the text of its string components upper-cased, one that keeps case stores
// it as the record holds it. Toolkit-free.
#include <cstdint>

#include "format/header.h"
#include "runtime/binfile.h"

namespace vsk {

enum class KeyCase { Unknown, Kept, Ignored };

// Compares the string components of up to `sample` entries of key file
// keyFile (the key's file, open; pagesMask as for StartKeyOrder; fewer
// entries once a few dozen letters have been seen) with the records they name
// in data: Ignored when some entry holds upper-cased the
// lower-case letters (a to z) of its record and none holds them as they are,
// Kept for the opposite, Unknown when the entries show neither (no string
// components, no lower-case letters, an unreadable key file).
KeyCase KeyCaseOf(const Head& head, const KeyDescriptor& key, BinFile& data, BinFile& keyFile,
                  const BinFile::Mask& pagesMask, int sample = 256);

}  // namespace vsk
