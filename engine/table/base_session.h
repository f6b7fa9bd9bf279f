// The engine session as the table layer uses it: its identifier, its transaction state and its last sequence values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vev {

// The last value a session drew from one sequence (an autoincrement field is
// one: its ObjectID is the identifier).
struct TVEVSessionNamedObjectSequenceValue {
  int32_t ID = -1;
  // At most 255 characters.
  std::string Name;
  int64_t Value = 0;
};

// One connection to one database. The connection itself (opening, creating the
// database, transactions, table names) belongs to the session layer, which
// derives its sessions from this class; the table layer needs only what is
// here.
class TVEVBaseSession {
 public:
  TVEVBaseSession() = default;
  TVEVBaseSession(const TVEVBaseSession&) = delete;
  TVEVBaseSession& operator=(const TVEVBaseSession&) = delete;
  virtual ~TVEVBaseSession() = default;

  // Stores Value, replacing the one with its identifier (for identifier -1:
  // the one with its name, ignoring case). The list stays sorted by identifier.
  virtual void SetSequenceValue(const TVEVSessionNamedObjectSequenceValue& Value);
  // nullptr when absent. Names ignore case.
  virtual const TVEVSessionNamedObjectSequenceValue* FindSequenceValueByName(std::string_view Name) const;
  virtual const TVEVSessionNamedObjectSequenceValue* FindSequenceValueById(int32_t ID) const;
  virtual void RemoveSequenceValue(int32_t ID);

  // -1 until the database data assigns one. A disk database gives every
  // session its connection slot: 0 for each session in single-user mode.
  int32_t SessionID = -1;
  bool InTransaction = false;
  // How the session asks a disk database to be opened when it is the first
  // to attach: shared with other processes (MultiUser), or by this process
  // alone (Exclusive). Attaching sets MultiUser to the mode the database is
  // used in (a read-only or exclusive file is not shared).
  bool MultiUser = false;
  bool Exclusive = false;
  // Set by attaching to a disk database: the file was left by a commit that
  // did not finish (or has an old format), and its tables need repair.
  bool NeedRepair = false;
  // Asking for a sequence's last value before drawing one from it is an error
  // instead of answering with the sequence's counter.
  bool RequireSequenceLastValue = false;

 private:
  std::vector<TVEVSessionNamedObjectSequenceValue> SequenceValues;
};

}  // namespace vev
