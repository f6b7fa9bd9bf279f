// The seven kinds of table lock and the rules that say which of them exclude each other.
//
// Compatibility (Held row, Requested column; 1: a lock of the column kind can
// be granted while another session holds the row kind):
//
//   held \ requested   0 open  1 read  2 edit  3 tr.edit  4 write  5 record  6 excl.
//   0 open               1       1       1        1         1        1         0
//   1 read               1       1       1        1         0        1         0
//   2 edit               1       1       1        0         1        1         0
//   3 transaction edit   1       1       0        0         0        1         0
//   4 write              1       0       1        0         0        1         0
//   5 record             1       1       1        1         1        1         0
//   6 exclusive          0       0       0        0         0        0         0
//
// A request of kind 3 is granted beside other sessions' kind 2 all the same:
// an edit outside a transaction must not keep a transaction from starting its
// changes (the write lock at commit still waits for it).
//
// Covering. A session that already holds kind A needs no lock byte of its own
// for kind B when every kind that others may take beside A may be taken
// beside B too: row A has no 1 where row B has a 0. Kind 6 covers every kind.
#pragma once

#include <cstdint>

namespace vev {

enum TVEVTableLockKind : uint8_t {
  tlOpen = 0,
  tlRead = 1,
  tlEdit = 2,
  tlTransactionEdit = 3,
  tlWrite = 4,
  tlRecord = 5,
  tlExclusive = 6,
};

constexpr uint8_t TableLockKindCount = 7;
// Kinds 0 to 5 are lock bytes in the lock file; kind 6 is its file lock.
constexpr uint8_t TableLockByteKinds = 6;

// The matrix above, without the kind 3 rule. Unknown kinds are compatible with nothing.
bool TableLocksCompatible(uint8_t Held, uint8_t Requested);
// Whether Requested can be granted while another session holds HeldByOther:
// the matrix with the kind 3 rule.
bool TableLockGrantable(uint8_t HeldByOther, uint8_t Requested);
// Whether a session holding Held needs nothing more for Requested.
bool TableLockCovers(uint8_t Held, uint8_t Requested);

}  // namespace vev
