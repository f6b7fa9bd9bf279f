// Fuzz target: a real database whose pages the input damages, checked, and every index tree walked and changed.
//
// A small database is built once: 256-byte pages, the system files, one
// table with its three files, a page-index tree and a record-shaped tree of
// three levels. Each input damages a copy of its page area and the copy is
// opened from memory:
//
//   byte 0        mode; bit 0 set: a u16 follows, the number of pages the
//                 file keeps (the header still states the original count)
//   then, repeated to the end of the input:
//     u16         offset into the page area (wrapped to its size)
//     u8          length n
//     n bytes     XORed onto the page area from that offset
//
// The database checker then runs (it must report, never fail), and every
// page that says it is a tree root is walked both ways, searched, counted,
// checked, and given an insert and a delete that are rolled back. Any engine
// exception other than from the checker is a detected damage; a crash, a
// sanitizer report or a hang is a finding.
//
// VEV_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed inputs there and exit.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/database_checker.h"
#include "engine/disk/database_system_files.h"
#include "engine/disk/direct_internal_file.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/transacted_internal_file.h"
#include "engine/index/btree.h"
#include "fuzz/fuzz_input.h"

using namespace vev;

namespace {

constexpr uint16_t FuzzPageSize = 256;
constexpr int32_t Session = 1;
// Bounds the walks, so that a leaf chain that loops ends.
constexpr int32_t MaxSteps = 4000;

// Keys compared as unsigned bytes, a 6-byte record ID as entry data: the shape of a record index.
class TBytesKeyRef : public TVEVBTreeKeyRef {
 public:
  explicit TBytesKeyRef(int32_t Size) : Size(Size) {}
  int32_t KeySize() const override { return Size; }
  int32_t DataSize() const override { return 6; }
  int32_t CompareKeys(const uint8_t* Left, const uint8_t*, const uint8_t* Right, const uint8_t*) override {
    // Keys of no bytes are all equal (and may come without a buffer).
    return Size > 0 ? std::memcmp(Left, Right, static_cast<size_t>(Size)) : 0;
  }

 private:
  int32_t Size;
};

struct TTemplate {
  std::vector<uint8_t> Header;  // everything before the page area
  std::vector<uint8_t> Pages;   // the page area
  int32_t RecordLeaf = -1;      // the first leaf of the record-shaped tree
  int32_t RecordRoot = -1;
};

std::vector<uint8_t> ReadFileBytes(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

TTemplate BuildTemplate() {
  char Folder[] = "/tmp/vevfuzzXXXXXX";
  if (!mkdtemp(Folder)) std::abort();
  std::string Name = std::string(Folder) + "/tree.vev";
  TTemplate Result;
  int64_t PageAreaOffset = 0;
  {
    TVEVDiskPageManager Manager;
    Manager.CreateDatabaseFile(Name, {}, 4, FuzzPageSize);
    TVEVDatabaseSystemFiles Files(Manager);
    Files.CreateSystemFiles(40);
    TVEVInternalDBTransactedAccessFile Metadata(Manager, ptTableMetaData), Counters(Manager, ptTableMostUpdated);
    Metadata.CreateFile(SystemSessionID);
    std::vector<uint8_t> Definition(300);
    for (size_t i = 0; i < Definition.size(); ++i) Definition[i] = static_cast<uint8_t>(i % 7);
    Metadata.WriteFile(SystemSessionID, Definition.data(), 6, 1, static_cast<int32_t>(Definition.size()));
    Counters.CreateFile(SystemSessionID);
    TVEVInternalDBDirectAccessFile Locks(Manager, ptTableLocks);
    Locks.CreateFile(300);
    Files.TableList().AddTable(Manager.GetNextObjectID(), "leden", Metadata.StartPageNo(), Counters.StartPageNo(),
                               Locks.StartPageNo());
    Files.TableList().SaveTableList();
    TVEVPageKeyRef PageKeys;
    TBytesKeyRef RecordKeys(5);
    TVEVBTree PageTree(Manager, PageKeys, SystemSessionID, TVEVBTree::CreateRoot(Manager, PageKeys, SystemSessionID));
    TVEVBTree RecordTree(Manager, RecordKeys, SystemSessionID,
                         TVEVBTree::CreateRoot(Manager, RecordKeys, SystemSessionID));
    std::mt19937 Random(14);
    for (int32_t i = 0; i < 500; ++i) {
      uint8_t Key[5] = {}, Data[6] = {};
      TVEVKeyPath Path;
      if (i < 80) {
        EncodeI32(Key, i * 7);
        EncodeU16(Data, static_cast<uint16_t>(i));
        PageTree.InsertEntry(Key, Data, Path);
      }
      EncodeI32(Key, static_cast<int32_t>(Random() % 100000));
      Key[4] = static_cast<uint8_t>(i);
      EncodeI32(Data, i);
      RecordTree.InsertEntry(Key, Data, Path);
    }
    // Some merges, so that the tree is not only what ascending splits leave.
    for (int32_t i = 0; i < 40; ++i) {
      TVEVKeyPath Path;
      if (RecordTree.GoFirst(Path)) {
        uint8_t Key[5], Data[6];
        RecordTree.ReadEntry(Path, Key, Data);
        RecordTree.DeleteEntry(Key, Data, Path);
      }
    }
    TVEVKeyPath First;
    RecordTree.GoFirst(First);
    Result.RecordRoot = RecordTree.RootPageNo;
    Result.RecordLeaf = First.Levels[static_cast<size_t>(First.Depth - 1)].PageNo;
    Manager.Commit(SystemSessionID);
    PageAreaOffset = Manager.PageAreaOffset;
    Manager.CloseDatabaseFile();
  }
  std::vector<uint8_t> Bytes = ReadFileBytes(Name);
  std::filesystem::remove_all(Folder);
  Result.Header.assign(Bytes.begin(), Bytes.begin() + PageAreaOffset);
  Result.Pages.assign(Bytes.begin() + PageAreaOffset, Bytes.end());
  return Result;
}

const TTemplate& Template() {
  static const TTemplate Built = BuildTemplate();
  return Built;
}

// The damaged file the input describes.
std::vector<uint8_t> DamagedFile(const uint8_t* Data, size_t Size) {
  const TTemplate& T = Template();
  std::vector<uint8_t> Pages = T.Pages;
  fuzz::TFuzzInput In(Data, Size);
  uint8_t Mode = In.Byte();
  if (Mode & 1) Pages.resize(static_cast<size_t>(In.U16() % (Pages.size() / FuzzPageSize + 1)) * FuzzPageSize);
  std::vector<uint8_t> Rest = In.Rest();
  for (size_t At = 0; At + 3 <= Rest.size() && !Pages.empty();) {
    size_t Offset = static_cast<size_t>(Rest[At] | Rest[At + 1] << 8) % Pages.size();
    size_t Length = Rest[At + 2];
    At += 3;
    for (size_t i = 0; i < Length && At < Rest.size(); ++i, ++At) Pages[(Offset + i) % Pages.size()] ^= Rest[At];
  }
  std::vector<uint8_t> File = T.Header;
  File.insert(File.end(), Pages.begin(), Pages.end());
  return File;
}

template <typename TAction>
void Tolerating(TAction&& Action) {
  try {
    Action();
  } catch (const EVEVException&) {
  }
}

void WalkTree(TVEVDiskPageManager& Manager, int32_t RootPageNo, int32_t KeySize) {
  std::unique_ptr<TVEVBTreeKeyRef> KeyRef;
  if (KeySize == 4)
    KeyRef = std::make_unique<TVEVPageKeyRef>();
  else
    KeyRef = std::make_unique<TBytesKeyRef>(KeySize);
  TVEVBTree Tree(Manager, *KeyRef, Session, RootPageNo);
  std::vector<uint8_t> Key(static_cast<size_t>(KeySize)), Data(static_cast<size_t>(KeyRef->DataSize()));
  std::vector<uint8_t> Middle = Key, MiddleData = Data;
  Tolerating([&] {
    TVEVKeyPath Path;
    int32_t Steps = 0;
    for (bool Ok = Tree.GoFirst(Path); Ok && Steps < MaxSteps; Ok = Tree.GoNext(Path), ++Steps) {
      Tree.ReadEntry(Path, Key.data(), Data.data());
      if (Steps == 3) {
        Middle = Key;
        MiddleData = Data;
        (void)Tree.EntriesBefore(Path);
        TVEVKeyPath Back;
        (void)Tree.PathFromPositionNumber(Tree.PositionNumber(Path), Back);
      }
    }
  });
  Tolerating([&] {
    TVEVKeyPath Path;
    int32_t Steps = 0;
    for (bool Ok = Tree.GoLast(Path); Ok && Steps < MaxSteps; Ok = Tree.GoPrior(Path), ++Steps)
      Tree.ReadEntry(Path, Key.data(), Data.data());
  });
  Tolerating([&] { (void)Tree.CountEntries(); });
  Tolerating([&] { (void)Tree.Height(); });
  Tolerating([&] { Tree.CheckIntegrity(); });
  Tolerating([&] {
    TVEVKeyPath Path;
    (void)Tree.GoToEntryNumber(5, Path);
  });
  for (uint8_t Type = 1; Type <= 5; ++Type)
    Tolerating([&] {
      TVEVKeyPath Path;
      (void)Tree.FindNearest(Type % 2 == 0, Path, Type, Middle.data());
    });
  // Changes on the damaged tree, dropped again.
  Tolerating([&] {
    TVEVKeyPath Path;
    for (uint8_t i = 0; i < 3; ++i) {
      // A damaged root may state a key size of 0.
      if (!Middle.empty()) Middle[0] ^= i;
      Tree.InsertEntry(Middle.data(), MiddleData.data(), Path);
    }
    Tree.DeleteEntry(Middle.data(), MiddleData.data(), Path);
  });
  Tolerating([&] { Manager.Rollback(Session); });
}

void WalkEveryTree(TVEVDiskPageManager& Manager) {
  int32_t Total = Manager.Header.TotalPageCount;
  for (int32_t PageNo = 0; PageNo < Total; ++PageNo) {
    uint8_t Head[PageHeaderSize + BTreePageHeaderSize];
    try {
      Manager.ReadPagePart(Head, PageNo, sizeof Head, 0);
    } catch (const EVEVException&) {
      continue;
    }
    const uint8_t* Tree = Head + PageHeaderSize;
    if (DecodeU16(Head + PageHeaderOffset::PageType) != ptTableIndex || Tree[BTreeHeaderOffset::IsRoot] == 0) continue;
    WalkTree(Manager, PageNo, DecodeU16(Tree + BTreeHeaderOffset::KeySize));
  }
}

void WriteSeed(const std::string& Folder, const std::string& Name, const std::vector<uint8_t>& Bytes) {
  std::ofstream Out(Folder + "/" + Name, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// Patch-mode input that XORs Bytes into the page area at Offset.
std::vector<uint8_t> Xor(int64_t Offset, const std::vector<uint8_t>& Bytes) {
  std::vector<uint8_t> Input{0, static_cast<uint8_t>(Offset), static_cast<uint8_t>(Offset >> 8),
                             static_cast<uint8_t>(Bytes.size())};
  Input.insert(Input.end(), Bytes.begin(), Bytes.end());
  return Input;
}

void WriteSeeds(const std::string& Folder) {
  const TTemplate& T = Template();
  auto TreeField = [](int32_t PageNo, int32_t Offset) { return int64_t{PageNo} * FuzzPageSize + PageHeaderSize + Offset; };
  std::filesystem::create_directories(Folder);
  WriteSeed(Folder, "sound", {0});
  // The leaf's EntryCount becomes about 60000: the checker once read far past its buffer with such a count.
  WriteSeed(Folder, "leaf_entry_count", Xor(TreeField(T.RecordLeaf, BTreeHeaderOffset::EntryCount), {0x60, 0xEA}));
  WriteSeed(Folder, "root_child_link", Xor(TreeField(T.RecordRoot, BTreePageHeaderSize + 5), {0x01}));
  WriteSeed(Folder, "leaf_chain_link", Xor(TreeField(T.RecordLeaf, BTreeHeaderOffset::NextPageNo), {0x03}));
  WriteSeed(Folder, "cut_to_ten_pages", {1, 10, 0});
  // Small changes spread over the record tree's pages: keys, counts and links at once.
  std::vector<uint8_t> Spread{0};
  for (int32_t Page = 0; Page < 12; ++Page) {
    std::vector<uint8_t> One = Xor(TreeField(T.RecordLeaf + Page, (Page * 37) % 200), {static_cast<uint8_t>(1 << (Page % 8))});
    Spread.insert(Spread.end(), One.begin() + 1, One.end());
  }
  WriteSeed(Folder, "spread", Spread);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* Folder = std::getenv("VEV_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(Folder);
    std::exit(0);
  }
  Template();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> File = DamagedFile(Data, Size);
  int Fd = memfd_create("vevtreefuzz", 0);
  if (Fd < 0) return 0;
  if (write(Fd, File.data(), File.size()) != static_cast<ssize_t>(File.size())) {
    close(Fd);
    return 0;
  }
  std::string Path = "/proc/self/fd/" + std::to_string(Fd);
  {
    TVEVDiskPageManager Manager;
    bool MultiUser = false;
    bool NeedRepair = false;
    bool ReadOnly = false;
    bool Opened = false;
    try {
      Manager.OpenDatabaseFile(Path, {}, MultiUser, false, NeedRepair, ReadOnly);
      Opened = true;
    } catch (const EVEVException&) {
    }
    if (Opened) {
      try {
        TVEVDatabaseChecker(Manager).Run();
      } catch (const EVEVException& E) {
        // The checker reports damage as violations; only a held lock may stop it.
        std::fprintf(stderr, "the checker failed: %s\n", E.what());
        if (E.NativeError() != 20230) __builtin_trap();
      }
      WalkEveryTree(Manager);
    }
    Manager.CloseDatabaseFile();
  }
  close(Fd);
  return 0;
}
