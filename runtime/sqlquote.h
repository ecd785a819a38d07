#pragma once
// SQL identifiers as the standard quotes them, for every SQL this system
// writes (SQLite's and PostgreSQL's alike): between double quotes, a double
// quote inside doubled. Names reach SQL only this way; values only as bound
// parameters.
#include <string>
#include <string_view>

namespace vsk {

std::string QuoteIdentifier(std::string_view name);

}  // namespace vsk
