// The fault-injecting file layer: counted call failures, flipped reads and power cuts from a per-file undo record.
#include "support/fault_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace vev::test {

// After 3 write calls, Fail(Write, 2, EIO, 3) arms calls 5 to 7. The Count > Always - First test
// keeps First + Count - 1 from overflowing; a huge Count is capped so the fault never ends.
void TFaultFileSystem::Fail(TCall Kind, int64_t N, int Error, int64_t Count) {
  TCounter& Counter = Counters[Kind];
  int64_t First = Counter.Calls + N;
  int64_t Last = Count > Always - First ? Always : First + Count - 1;
  Counter.Faults.push_back({First, Last, Error});
}

// find rather than operator[], so a query on a const object creates no counter.
int64_t TFaultFileSystem::Calls(TCall Kind) const {
  auto Found = Counters.find(Kind);
  return Found == Counters.end() ? 0 : Found->second.Calls;
}

void TFaultFileSystem::FlipOnRead(int64_t Position, uint8_t Mask) { Flips.emplace_back(Position, Mask); }

bool TFaultFileSystem::Inject(TCall Kind) {
  TCounter& Counter = Counters[Kind];
  // The count rises before the check, so failed calls count too. The faults are tried in the order
  // they were armed; the first whose range holds the call sets errno.
  int64_t Call = ++Counter.Calls;
  for (const TFault& Fault : Counter.Faults) {
    if (Call < Fault.First || Call > Fault.Last) continue;
    errno = Fault.Error;
    return true;
  }
  return false;
}

TFaultFileSystem::TFileState* TFaultFileSystem::StateOf(int Fd) {
  auto Found = Descriptors.find(Fd);
  // Descriptors map to the file's device and inode, so every descriptor of the same file shares
  // one state.
  return Found == Descriptors.end() ? nullptr : &Files[Found->second];
}

void TFaultFileSystem::Snapshot(int Fd, TFileState& State) {
  // Only the first change after a sync copies the file; later changes are just added to Pending
  // against that copy.
  if (State.Snapshotted) return;
  int64_t Size = TVEVFileSystem::FileSize(Fd);
  // A negative size gives an empty copy. The reads go to the base class, so byte flips never reach
  // the copy, and a short read leaves the rest zero.
  State.Synced.assign(static_cast<size_t>(std::max<int64_t>(Size, 0)), 0);
  int64_t Done = 0;
  while (Done < Size) {
    int64_t Got = TVEVFileSystem::PRead(Fd, State.Synced.data() + Done, Size - Done, Done);
    if (Got <= 0) break;
    Done += Got;
  }
  State.Snapshotted = true;
}

int TFaultFileSystem::Open(const char* Path, int Flags, int Mode) {
  int Fd = TVEVFileSystem::Open(Path, Flags, Mode);
  struct stat Info {};
  // When open or fstat fails, the descriptor is returned untracked, and its writes leave no
  // record.
  if (Fd < 0 || ::fstat(Fd, &Info) != 0) return Fd;
  TFileKey Key{Info.st_dev, Info.st_ino};
  Descriptors[Fd] = Key;
  TFileState& State = Files[Key];
  // The state is reset when the file is first seen and on every O_CREAT open, even of an existing
  // file, which drops its copy and pending operations.
  if (State.Path.empty() || (Flags & O_CREAT)) State = TFileState{Path, false, {}, {}};
  return Fd;
}

int TFaultFileSystem::Close(int Fd) {
  // The file's state outlives the descriptor, so PowerCut can still rebuild the file after it is
  // closed.
  Descriptors.erase(Fd);
  return TVEVFileSystem::Close(Fd);
}

int64_t TFaultFileSystem::PRead(int Fd, void* Buffer, int64_t Count, int64_t Position) {
  int64_t Got = TVEVFileSystem::PRead(Fd, Buffer, Count, Position);
  // Flips use absolute file positions and touch only the bytes actually read: a flip at 100 in a
  // 64-byte read from 80 changes Buffer[20].
  for (const auto& [At, Mask] : Flips)
    if (At >= Position && At < Position + Got) static_cast<uint8_t*>(Buffer)[At - Position] ^= Mask;
  return Got;
}

int64_t TFaultFileSystem::PWrite(int Fd, const void* Buffer, int64_t Count, int64_t Position) {
  // An injected failure returns before the snapshot, so a failed write leaves no record.
  if (Inject(TCall::Write)) return -1;
  TFileState* State = StateOf(Fd);
  if (State) Snapshot(Fd, *State);
  int64_t Put = TVEVFileSystem::PWrite(Fd, Buffer, Count, Position);
  // Only the Put bytes really written are recorded, so a short write replays short.
  if (State && Put > 0) {
    const auto* Bytes = static_cast<const uint8_t*>(Buffer);
    State->Pending.push_back({true, Position, std::vector<uint8_t>(Bytes, Bytes + Put)});
  }
  return Put;
}

int TFaultFileSystem::Truncate(int Fd, int64_t Size) {
  TFileState* State = StateOf(Fd);
  if (State) Snapshot(Fd, *State);
  int Result = TVEVFileSystem::Truncate(Fd, Size);
  // A size change is recorded with no bytes and the new size as its position.
  if (State && Result == 0) State->Pending.push_back({false, Size, {}});
  return Result;
}

int TFaultFileSystem::Sync(int Fd) {
  if (Inject(TCall::Sync)) return -1;
  int Result = TVEVFileSystem::Sync(Fd);
  // After a successful sync the copy is dropped; the next change copies the file again as its new
  // synced state.
  if (TFileState* State = StateOf(Fd); State && Result == 0) {
    State->Snapshotted = false;
    State->Synced.clear();
    State->Pending.clear();
  }
  return Result;
}

int TFaultFileSystem::LockControl(int Fd, int Command, ::flock* Lock) {
  // Only F_OFD_SETLK calls count as lock calls; other lock commands pass through uncounted.
  if (Command == F_OFD_SETLK && Inject(TCall::Lock)) return -1;
  return TVEVFileSystem::LockControl(Fd, Command, Lock);
}

int64_t TFaultFileSystem::PendingOperations(const std::string& Path) const {
  // The path must match the text given to Open exactly; an unknown path gives 0.
  for (const auto& [Key, State] : Files)
    if (State.Path == Path) return static_cast<int64_t>(State.Pending.size());
  return 0;
}

void TFaultFileSystem::PowerCut(const std::function<bool(const std::string& Path, int64_t Index)>& Keep) {
  for (auto& [Key, State] : Files) {
    // Files with no change since their last sync are left alone; every other file is rewritten.
    if (!State.Snapshotted) continue;
    std::vector<uint8_t> Content = State.Synced;
    for (size_t Index = 0; Index < State.Pending.size(); ++Index) {
      // Without Keep nothing is replayed and the file gets back just its synced copy; a Keep that
      // answers Index == 0 keeps only the first pending operation.
      if (!Keep || !Keep(State.Path, static_cast<int64_t>(Index))) continue;
      const TOperation& Operation = State.Pending[Index];
      if (!Operation.IsWrite) {
        // A size change cuts the content to Position, or pads it with zeros when Position is
        // larger.
        Content.resize(static_cast<size_t>(Operation.Position), 0);
        continue;
      }
      size_t End = static_cast<size_t>(Operation.Position) + Operation.Bytes.size();
      if (Content.size() < End) Content.resize(End, 0);
      std::copy(Operation.Bytes.begin(), Operation.Bytes.end(), Content.begin() + Operation.Position);
    }
    // The rewrite goes through std::ofstream, not the installed file layer, so it is neither
    // counted nor recorded.
    std::ofstream Out(State.Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Content.data()), static_cast<std::streamsize>(Content.size()));
    State.Snapshotted = false;
    State.Synced.clear();
    State.Pending.clear();
  }
}

}  // namespace vev::test
