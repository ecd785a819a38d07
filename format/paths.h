#pragma once
// Names of a scanned file and of the files beside it. "/", "\" and ":" all
// separate directories; names derived from a data file (its memo and key files)
// change only the data file's own name, never a directory's, and no path is cut
// to a fixed length.
#include <string>
#include <string_view>

namespace vsk {

// SHORTNAME: the part of the path after its last "/", "\" or ":" (trailing blanks removed).
std::string ShortName(std::string_view path);
// The path up to and including its last separator; empty when there is none.
std::string DirectoryPart(std::string_view path);
// The file's own name up to, not including, its first "." (the whole name when it has none).
std::string NameStem(std::string_view path);
// True when the last three characters (trailing blanks removed) are "DAT" in any case.
bool HasDatExtension(std::string_view path);

// The memo file's path: directory, stem, ".MEM".
std::string MemoFilePath(std::string_view dataPath);
// The path of key k's file (k from 1): directory, stem, ".K" and k in two
// hexadecimal digits (".K01" ... ".K09", ".K0A", ... ".KFF").
std::string KeyFilePath(std::string_view dataPath, int k);

// The derived path when that file exists, else an existing file of the same
// directory whose name equals it in any case; empty when there is neither.
std::string LocateFile(const std::string& derivedPath);

// True when both paths name one existing file (by links, "..", or the same
// path spelled twice); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace vsk
