// Fuzz target: the dBase table (.dbf) and memo (.dbt) parsers on arbitrary bytes.
//
// The input is split at its first "\n--memo--\n": the bytes before are the
// table, the bytes after its memo file. Every value of every record is read,
// so that header checks, value decoding and memo blocks all see the input.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/legacy/dbase_file.h"
#include "engine/base/vev_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  constexpr std::string_view Separator = "\n--memo--\n";
  std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  size_t Split = Input.find(Separator);
  std::vector<uint8_t> Table(Data, Data + (Split == std::string_view::npos ? Size : Split));
  std::optional<std::vector<uint8_t>> Memo;
  if (Split != std::string_view::npos) Memo.emplace(Data + Split + Separator.size(), Data + Size);
  try {
    if (Memo) {
      // The memo parser on its own, both layouts, the first blocks.
      for (vev::TDbtStyle Style : {vev::TDbtStyle::DBase3, vev::TDbtStyle::DBase4}) {
        try {
          vev::TDbtHeader Header = vev::DecodeDbtHeader(*Memo, Style, "fuzz.dbt");
          for (uint32_t Block = 0; Block < 4; ++Block) vev::ReadMemoBlock(*Memo, Header, Style, Block, "fuzz.dbt", "fuzz");
        } catch (const vev::EVEVException&) {
        }
      }
    }
    vev::TDbfFile File(std::move(Table), std::move(Memo), "fuzz.dbf");
    // Bound the work per input: the header may announce many records.
    const uint32_t Records = std::min<uint32_t>(File.PhysicalRecordCount(), 64);
    for (uint32_t R = 0; R < Records; ++R) {
      File.IsDeleted(R);
      for (size_t F = 0; F < File.Fields().size(); ++F) {
        try {
          vev::TDbfValue Value = File.Value(R, F);
          if (Value.Kind == vev::TDbfValueKind::Text) File.ToUtf8(File.ToWin1252(Value.Text));
        } catch (const vev::EVEVException&) {
        }
      }
    }
  } catch (const vev::EVEVException&) {
  }
  return 0;
}
