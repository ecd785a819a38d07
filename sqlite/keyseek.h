#pragma once
// Seeks in a key file. A key's entries sort by their bytes; the key's values
// are stored so that bytes sort in the value's order (integers big-endian with
// the sign bit flipped, reals ordered by their bits, packed decimals with the
// sign first, texts as the record holds them). A value given in SQL becomes
// such bytes to find where a range begins; since no real key file has been
// seen to confirm the transforms, the scans that use them check the records
// they meet against the values (see the extension's key scan).
#include <cstdint>
#include <string>

#include "format/keyfile.h"
#include "runtime/binfile.h"
#include "sqlite/layout.h"

namespace vsk::sql {

// Whether a key component over column c sorts as SQLite compares the column's
// values (without a collation): integers and reals, decimals stored as
// numbers, texts of a key that keeps case. Dates and times shown as text, and
// decimals stored as text, do not.
bool KeyOrderAgrees(const Column& c, bool keyKeepsCase);

// The key bytes of the least value of c's component that is not below v (the
// component's bytes where a range from v begins, or less): length bytes.
// exact is true when v is exactly a value the component holds, so that the
// bytes of a further component may follow. False when v is of a kind the
// component cannot be sought by (a text for a number, a text outside
// printable ASCII). followed: a further component's bytes come next, so a
// text is padded with blanks as the key holds it (else with NUL bytes, below
// every character).
bool LowerKeyBytes(const Column& c, const SqlValue& v, bool followed, std::string& bytes, bool& exact);

// Positions pos (in key order over keyFile) on the first entry whose key
// bytes, cut to the length of seek, are not below seek; past the end when
// there is none. The entries above the leaves may carry their child's last
// key or its first: the descent finds out which from the first child it
// reads whose first and last keys differ, and descends again when it took
// the wrong one. From the leaf it reaches, the leaves are walked forward.
void SeekKey(ScanPosition& pos, BinFile& keyFile, const std::string& seek);

}  // namespace vsk::sql
