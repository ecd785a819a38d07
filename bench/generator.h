#pragma once
// Large data files and key files for benchmarks: a customer file of any number
// of records, written row by row with flat memory, the same bytes for the same
// count and seed; and key files over it.
#include <cstdint>
#include <string>

#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"

namespace vsk::bench {

// The customer layout: CUS:ID LONG, CUS:NAME STRING(30), CUS:CITY STRING(20),
// CUS:BAL DECIMAL(9,2), CUS:RATE REAL, CUS:VISITS SHORT, CUS:FLAG BYTE,
// CUS:SINCE LONG (a date), CUS:PHONE STRING(12) with a picture; 92-byte records.
// Keys: 1 CUS:BY_ID (ID), 2 CUS:BY_NAME (NAME, ID).
fixture::DataFileSpec CustomerSpec();

// The row of record n (from 1): every 17th record is deleted.
fixture::Row CustomerRow(std::int64_t n, std::uint32_t seed = 1);

// Writes a customer file of `records` records. False when a write failed.
bool GenerateCustomers(const std::string& path, std::int64_t records, std::uint32_t seed = 1);

// The customer file with a memo NOTES: every active record has one, of one
// block, every fifth of three; the memo file is written beside the data file
// (same name, .MEM) block after block, in record order.
bool GenerateCustomersWithMemos(const std::string& path, const std::string& memoPath, std::int64_t records,
                                std::uint32_t seed = 1);

// Writes key k (1 or 2) of a customer file written with the same count and
// seed. Page capacities default to full pages; smaller ones give more levels
// (a million records by ID fill 4 levels at full pages, 200,000 fill 3).
fixture::KeyFileLayout GenerateCustomerKey(const std::string& keyPath, std::int64_t records, int k,
                                           std::uint32_t seed = 1, int leafCapacity = 0, int nodeCapacity = 0);

// The customer file of `records` records and its key 1 (CUS:BY_ID), written
// under temporary names in a child process and then renamed, so a run cut
// short never leaves a file that looks complete; files of the right size
// already there are kept. False when they cannot be written.
bool GenerateCustomersWithKey(const std::string& path, std::int64_t records);
// In dir: CUSTn.DAT with its keys 1 and 2 (.K01, .K02) and MEMOn.DAT with
// its memo file, for n records; files of the right size already there are
// kept. Each is written in a child process: the key files are sorted in
// memory, and a child started later would inherit that peak in its count.
// False when one cannot be written.
bool GenerateBenchFiles(const std::string& dir, std::int64_t records);
// Key 1's file beside a customer file (its name with .K01 for .DAT).
std::string KeyPathOf(const std::string& dataPath);
// The level count in a key file's header; 0 when it cannot be read.
int KeyLevels(const std::string& keyPath);

}  // namespace vsk::bench
