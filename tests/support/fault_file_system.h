// A file layer for tests that fails chosen calls, flips bytes on reading and simulates a power cut.
//
// Installed through the database file's file-system seam by a TFileSystemScope.
// Every call passes to the real file system unless a fault was armed for it.
//
// Power cuts. A write or size change is not on the disk before the file is
// synced. The layer therefore keeps, per file, a copy of its content at its
// last sync and the operations since then; PowerCut puts the synced copy back
// and replays only the operations a test chooses to keep (none by default),
// which is what the disk may hold after the power came back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/disk/database_file.h"

namespace vev::test {

// Installs a file system for the life of the scope and restores the previous one.
class TFileSystemScope {
 public:
  explicit TFileSystemScope(TVEVFileSystem& FileSystem) : Previous(SetFileSystem(&FileSystem)) {}
  ~TFileSystemScope() { SetFileSystem(Previous); }
  TFileSystemScope(const TFileSystemScope&) = delete;
  TFileSystemScope& operator=(const TFileSystemScope&) = delete;

 private:
  TVEVFileSystem* Previous;
};

class TFaultFileSystem : public TVEVFileSystem {
 public:
  enum class TCall { Write, Sync, Lock };
  static constexpr int64_t Always = std::numeric_limits<int64_t>::max();

  // Fails calls of Kind number N to N + Count - 1, counted from now (the next
  // call is number 1), with errno Error. Lock calls are the ones that take or
  // release a lock, not the lock tests. Note that the database file repeats a
  // failed call once, so a lasting fault needs a Count of 2 or more.
  void Fail(TCall Kind, int64_t N, int Error, int64_t Count = 1);
  // Calls of Kind made so far, failed ones included (what Fail counts).
  int64_t Calls(TCall Kind) const;
  // Reads of any file return the byte at Position xor Mask; the file keeps its bytes.
  void FlipOnRead(int64_t Position, uint8_t Mask);

  // Operations (writes and size changes) since the last sync of Path.
  int64_t PendingOperations(const std::string& Path) const;
  // Every file gets back its content as of its last sync plus the pending
  // operations Keep answers true for (Index counts a file's pending
  // operations from 0, in the order they were made). Close the files first.
  void PowerCut(const std::function<bool(const std::string& Path, int64_t Index)>& Keep = {});

  int Open(const char* Path, int Flags, int Mode) override;
  int Close(int Fd) override;
  int64_t PRead(int Fd, void* Buffer, int64_t Count, int64_t Position) override;
  int64_t PWrite(int Fd, const void* Buffer, int64_t Count, int64_t Position) override;
  int Truncate(int Fd, int64_t Size) override;
  int Sync(int Fd) override;
  int LockControl(int Fd, int Command, ::flock* Lock) override;

 private:
  struct TFault {
    int64_t First = 0;
    int64_t Last = -1;
    int Error = 0;
  };
  struct TCounter {
    int64_t Calls = 0;
    std::vector<TFault> Faults;
  };
  // A write (Bytes at Position) or, with no bytes, a size change to Position.
  struct TOperation {
    bool IsWrite;
    int64_t Position;
    std::vector<uint8_t> Bytes;
  };
  struct TFileState {
    std::string Path;
    bool Snapshotted = false;
    std::vector<uint8_t> Synced;
    std::vector<TOperation> Pending;
  };
  using TFileKey = std::pair<dev_t, ino_t>;

  // True (errno set) when this call of Kind is to fail.
  bool Inject(TCall Kind);
  TFileState* StateOf(int Fd);
  // Keeps the file's synced content before its first change since the last sync.
  void Snapshot(int Fd, TFileState& State);

  std::map<TCall, TCounter> Counters;
  std::vector<std::pair<int64_t, uint8_t>> Flips;
  std::map<int, TFileKey> Descriptors;
  std::map<TFileKey, TFileState> Files;
};

}  // namespace vev::test
