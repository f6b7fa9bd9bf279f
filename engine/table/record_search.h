// Record search and filtering: the one routine behind every move of a cursor that has a filter, a range or a key search.
#pragma once

#include <cstdint>

#include "engine/meta/record_id.h"

namespace vev {

class TVEVCursor;
class TVEVExpression;
class TVEVRecordBitmap;
class TVEVScanSearchCondition;
class TVEVTableData;

// What one search asks (TVEVTableData::FindMatchingRecord).
struct TVEVSearchRequest {
  // A further condition for this search only (a locate expression), bound to
  // the cursor's FilterRow; not owned.
  TVEVExpression* Extra = nullptr;
  // A key search: a bound on the cursor's index; copied for the search.
  const TVEVScanSearchCondition* KeyCondition = nullptr;
  bool Forward = true;
  // From the cursor's current record (exclusive) rather than from the first
  // record (the last, backward).
  bool FromCurrent = false;
  // Set: every record that qualifies sets its bit here (natural positions)
  // and the search runs to the end instead of stopping at the first.
  TVEVRecordBitmap* Bitmap = nullptr;
  // Out: the record found, read into Record when it is given (a memory
  // record buffer of the table).
  TVEVRecordID FoundID;
  uint8_t* Record = nullptr;
};

// The search itself; TVEVTableData::FindMatchingRecord runs one per call.
//
// 1. Gather: the key condition, the extra expression, the cursor's two
//    filters, its range (on its index) and, for a distinct cursor on the
//    move, the condition that passes over the rows equal to the one it
//    leaves.
// 2. Simplify: the comparisons at the top of each expression, or joined to
//    it by AND, become index conditions (marked Folded, since the expression
//    checks the same); equalities on a leading column widen to the following
//    columns; the conditions of each index combine into at most a lower and
//    an upper bound, or show that nothing can qualify.
// 3. Plan: a unique equality directly, else the cheapest of the index
//    conditions (alone or as a bound pair) by estimated pages read, against a
//    scan in the cursor's order.
// 4. Walk: the comparisons that the plan guarantees leave their expressions
//    for the walk (and return on every exit path); each candidate is checked
//    against what is left.
//
// A comparison becomes an index condition only where the index orders
// exactly as the comparison compares: a case-insensitive text column never
// serves, a descending one serves with the bound turned round, and a
// constant that the column's type cannot hold exactly is not offered. The
// plan guarantees a comparison (which may then leave its expression) only
// when the index also treats nulls as it does and does not cut the column's
// keys short; otherwise the expression still checks every candidate.
class TVEVRecordSearch;

// Whether Record (with its ID) satisfies the cursor's range, filter
// expressions and filter callback: the checks of a record the cursor lands
// on, or that it inserts or changes.
bool RecordSatisfiesCursor(TVEVTableData& Table, TVEVCursor& Cursor, const uint8_t* Record,
                           const TVEVRecordID& RecordID);

}  // namespace vev
