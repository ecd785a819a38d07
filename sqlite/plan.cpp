// The planner's part of a clarion table: which of the constraints and the
// ORDER BY that SQLite offers a scan can take over (a record number, a range
// of them, equality and ranges on a key's leading components and the key's
// order), and what each costs, for SQLite to weigh against its own work.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "format/paths.h"
#include "sqlite/layout.h"
#include "sqlite/vtable.h"

namespace vsk::sql {

int ChoosePlan(Table& table, sqlite3_index_info* info) {
  Table* t = &table;
  const double n = std::max<double>(static_cast<double>(t->records), 1);
  auto usable = [&](int i) { return info->aConstraint[i].usable != 0; };
  auto isRecord = [&](int col) { return col == -1 || col == 0; };
  auto lowerOp = [](unsigned char op) {
    return op == SQLITE_INDEX_CONSTRAINT_GT ? kOpen : op == SQLITE_INDEX_CONSTRAINT_GE ? kClosed : kNone;
  };
  auto upperOp = [](unsigned char op) {
    return op == SQLITE_INDEX_CONSTRAINT_LT ? kOpen : op == SQLITE_INDEX_CONSTRAINT_LE ? kClosed : kNone;
  };
  // The ORDER BY that record order gives: Record (or rowid) ascending.
  const bool recordOrdered =
      info->nOrderBy == 1 && isRecord(info->aOrderBy[0].iColumn) && !info->aOrderBy[0].desc;

  // A rowid (Record) equal to a value: one record.
  for (int i = 0; i < info->nConstraint; ++i) {
    if (usable(i) && isRecord(info->aConstraint[i].iColumn) && info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ) {
      Plan p;
      p.kind = kRowidEq;
      info->aConstraintUsage[i].argvIndex = 1;
      info->idxNum = p.Encode();
      info->estimatedCost = 1;
      info->estimatedRows = 1;
      info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
      info->orderByConsumed = info->nOrderBy > 0 && recordOrdered;
      info->idxStr = sqlite3_mprintf("record=?");
      info->needToFreeIdxStr = 1;
      return SQLITE_OK;
    }
  }

  Plan best;
  double bestCost = n * 1.0 + 10, bestRows = n;
  std::vector<int> bestArgs;  // constraint indexes in argv order
  bool bestOrdered = recordOrdered;

  // A range of record numbers.
  {
    int lo = -1, hi = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
      if (!usable(i) || !isRecord(info->aConstraint[i].iColumn)) continue;
      if (lo < 0 && lowerOp(info->aConstraint[i].op) != kNone) lo = i;
      if (hi < 0 && upperOp(info->aConstraint[i].op) != kNone) hi = i;
    }
    if (lo >= 0 || hi >= 0) {
      Plan p;
      p.kind = kRowidRange;
      std::vector<int> args;
      if (lo >= 0) p.lo = lowerOp(info->aConstraint[lo].op), args.push_back(lo);
      if (hi >= 0) p.hi = upperOp(info->aConstraint[hi].op), args.push_back(hi);
      const double rows = lo >= 0 && hi >= 0 ? n / 16 : n / 4;
      best = p;
      bestCost = rows + 10;
      bestRows = rows;
      bestArgs = args;
    }
  }

  // The keys' leading components (deleted records have no key entries).
  if (!t->o.deleted) {
    for (std::size_t k = 0; k < t->keys.size(); ++k) {
      KeyUse& key = t->keys[k];
      if (key.columns.empty() || LocateFile(KeyFilePath(t->o.path, key.number)).empty()) continue;
      auto textColumn = [&](int col) { return t->layout.columns[static_cast<std::size_t>(col)].type == SqlType::Text; };
      // A text constraint is taken when it compares as the key sorts: by bytes.
      auto binary = [&](int i) {
        const char* coll = sqlite3_vtab_collation(info, i);
        return coll == nullptr || sqlite3_stricmp(coll, "BINARY") == 0;
      };
      auto find = [&](int col, auto accepts) {
        for (int i = 0; i < info->nConstraint; ++i)
          if (usable(i) && info->aConstraint[i].iColumn == col && accepts(info->aConstraint[i].op) &&
              (!textColumn(col) || binary(i)))
            return i;
        return -1;
      };
      Plan p;
      p.kind = kKeyScan;
      p.key = static_cast<int>(k);
      std::vector<int> args;
      const int m = static_cast<int>(key.columns.size());
      while (p.eq < m && p.eq < 255) {
        const int i = find(key.columns[static_cast<std::size_t>(p.eq)],
                           [](unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_EQ; });
        if (i < 0) break;
        args.push_back(i);
        ++p.eq;
      }
      if (p.eq < m) {
        const int col = key.columns[static_cast<std::size_t>(p.eq)];
        const int lo = find(col, [&](unsigned char op) { return lowerOp(op) != kNone; });
        const int hi = find(col, [&](unsigned char op) { return upperOp(op) != kNone; });
        if (lo >= 0) p.lo = lowerOp(info->aConstraint[lo].op), args.push_back(lo);
        if (hi >= 0) p.hi = upperOp(info->aConstraint[hi].op), args.push_back(hi);
      }
      p.unique = key.unique && p.eq == m;
      // An ORDER BY of the components after the equal ones (or from the
      // first), ascending, is the key's order.
      bool ordered = false;
      if (info->nOrderBy > 0) {
        for (int s = 0; s <= p.eq && !ordered; ++s) {
          bool all = s + info->nOrderBy <= m;
          for (int j = 0; all && j < info->nOrderBy; ++j)
            all = !info->aOrderBy[j].desc && info->aOrderBy[j].iColumn == key.columns[static_cast<std::size_t>(s + j)];
          // Texts sort as SQLite sorts them only while they are ASCII.
          if (all && KeyTextsInAscii(*t, t->keys[k], s + info->nOrderBy)) {
            ordered = true;
            p.ordered = s + info->nOrderBy;
          }
        }
      }
      if (p.eq == 0 && p.lo == kNone && p.hi == kNone && !ordered) continue;
      const double pages = 3 + std::log2(n) / 4;
      double rows;
      if (p.unique)
        rows = 1;
      else if (p.eq > 0)
        rows = std::max(1.0, n / std::pow(20.0, p.eq) / ((p.lo || p.hi) ? 4 : 1));
      else if (p.lo != kNone && p.hi != kNone)
        rows = n / 16;
      else if (p.lo != kNone || p.hi != kNone)
        rows = n / 4;
      else
        rows = n;
      // A row found through a key costs a read of its own; a sort SQLite
      // need not do is worth that (SQLite adds its sort to the other plans).
      const double cost = pages + rows * 2;
      if (cost < bestCost || (ordered && !bestOrdered && cost < bestCost + n * std::log2(n) / 2)) {
        best = p;
        bestCost = cost;
        bestRows = rows;
        bestArgs = args;
        bestOrdered = ordered;
      }
    }
  }
  if (best.kind != kKeyScan) best.ordered = 0;
  for (std::size_t a = 0; a < bestArgs.size(); ++a) {
    info->aConstraintUsage[bestArgs[a]].argvIndex = static_cast<int>(a) + 1;
    info->aConstraintUsage[bestArgs[a]].omit = 0;  // SQLite checks every row as well
  }
  info->idxNum = best.Encode();
  info->estimatedCost = bestCost;
  info->estimatedRows = static_cast<sqlite3_int64>(std::max(1.0, bestRows));
  if (best.unique) info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
  info->orderByConsumed = info->nOrderBy > 0 && bestOrdered;
  // What EXPLAIN QUERY PLAN shows of the plan.
  std::string what;
  if (best.kind == kKeyScan) {
    const KeyUse& key = t->keys[static_cast<std::size_t>(best.key)];
    what = "key " + key.name + " (" + ShortName(KeyFilePath(t->o.path, key.number)) + ")";
    for (int i = 0; i <= best.eq && i < static_cast<int>(key.columns.size()); ++i) {
      const std::string& col = t->layout.columns[static_cast<std::size_t>(key.columns[static_cast<std::size_t>(i)])].name;
      if (i < best.eq) what += " " + col + "=?";
      if (i == best.eq && best.lo != kNone) what += std::string(" ") + col + (best.lo == kOpen ? ">?" : ">=?");
      if (i == best.eq && best.hi != kNone) what += std::string(" ") + col + (best.hi == kOpen ? "<?" : "<=?");
    }
    if (best.ordered) what += " in key order";
  } else if (best.kind == kRowidRange) {
    what = "record range";
  } else {
    what = "full scan";
  }
  info->idxStr = sqlite3_mprintf("%s", what.c_str());
  info->needToFreeIdxStr = 1;
  return SQLITE_OK;
}

}  // namespace vsk::sql
