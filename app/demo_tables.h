// The old-edition tables of the demo administrations: a small association's members, accounts and books.
//
// Everything comes from a fixed seed, so two runs write the same bytes. The
// tables are dBase III files as the old edition keeps them (names in
// capitals cut to 10 characters, Windows-1252 text) and show what the
// transfer must cope with: accented text (and the euro sign), memos of more
// than one block, a blank date, a blank logical and a record marked deleted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vev {

struct TDemoAssociation {
  size_t Administration;           // 0 the standard one, 1 Quil+01, ...
  std::string Name;                // UTF-8, like every text here
  std::vector<std::string> Towns;  // the first is where it meets
  std::vector<std::string> Roles;  // what a member does, kept in KM1
  uint32_t Members;
  uint32_t JournalRows;
  int32_t FeeCents;  // a full member's yearly contribution
  int32_t Year;      // of the books
  uint32_t Seed;
  std::array<uint8_t, 3> Colour;  // of the logo, red, green, blue
};

// The standard administration and Quil+01, with different contents.
const std::vector<TDemoAssociation>& DemoAssociations();

struct TDemoTableCounts {
  uint32_t Members = 0;         // live records of leden
  uint32_t DeletedMembers = 0;  // records of leden marked deleted
  uint32_t Accounts = 0;
  uint32_t JournalRows = 0;
  uint32_t Mails = 0;
};

// Writes the seven tables the transfer reads (leden.dbf, rekeningen.dbf,
// teontvangen.dbf, tebetalen.dbf, journaal.dbf, mailtjes.dbf with
// mailtjes.dbt, begroting.dbf) into the existing Folder. Throws EVEVException
// (the dBase writer's) when a file cannot be written.
TDemoTableCounts WriteDemoTables(const std::filesystem::path& Folder, const TDemoAssociation& Association);

}  // namespace vev
