// Generating the demo administrations' old tables from a fixed seed and writing them as dBase III files.
#include "app/demo_tables.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <span>
#include <stdexcept>

#include "app/legacy/dbase_writer.h"
#include "app/legacy/legacy_tables.h"
#include "engine/base/code_page.h"

namespace vev {
namespace {

namespace chrono = std::chrono;

// ---- Building blocks ----

// std::mt19937 gives the same numbers everywhere; the distributions of the
// standard library do not, so only plain remainders are used.
class TDemoRandom {
 public:
  // Each association has a fixed seed, so every run writes the same tables byte for byte, as long
  // as the draws happen in the same order.
  explicit TDemoRandom(uint32_t Seed) : Engine(Seed) {}
  // A Count of 0 answers 0 without calling the engine, so the stream does not advance.
  uint32_t Below(uint32_t Count) { return Count == 0 ? 0 : Engine() % Count; }
  int32_t Between(int32_t Low, int32_t High) {
    // Both ends are included: Between(1, 12) draws Below(12), which gives 0 to 11, plus 1, so 1 to
    // 12.
    return Low + static_cast<int32_t>(Below(static_cast<uint32_t>(High - Low + 1)));
  }
  // Chance(15) is true for about 15 draws in 100. It always takes exactly one draw.
  bool Chance(uint32_t Percent) { return Below(100) < Percent; }
  const std::string& Pick(std::span<const std::string> Items) {
    // Items must not be empty: Below(0) answers 0, and Items[0] would not exist.
    return Items[Below(static_cast<uint32_t>(Items.size()))];
  }

 private:
  std::mt19937 Engine;
};

// Several names have letters outside ASCII, which Utf8ToWin1252 turns into single bytes and
// AddressPart folds for the e-mail addresses.
const std::vector<std::string> Surnames = {
    "Jansen",   "de Vries", "van den Berg", "Bakker",       "Visser", "Smit",     "Meijer",    "de Boer",
    "Mulder",   "de Groot", "Bos",          "Vos",          "Peters", "Hendriks", "Dekker",    "Brouwer",
    "de Wit",   "Dijkstra", "de Graaf",     "van der Meer", "Kok",    "de Haan",  "Vermeulen", "van Dijk",
    "Hoekstra", "Maas",     "Verhoeven",    "Koster",       "Prins",  "Huisman",  "Kuipers",   "Lefèvre",
    "Müller",   "Çelik",    "Ruiz Peña",    "Brontë"};
const std::vector<std::string> FirstNames = {"Anna",   "Piet",    "Johan",  "Mariëlle", "Zoë",      "Chloë",  "Noël",
                                             "André",  "José",    "Renée",  "Hélène",   "Daniëlle", "Sjoerd", "Femke",
                                             "Jeroen", "Inge",    "Kees",   "Thijs",    "Saskia",   "Loïs",   "Joëlle",
                                             "Gerrit", "Wim",     "Ingrid", "Bram",     "Eva",      "Floor",  "Ruud",
                                             "Mirjam", "Maarten", "Ilse",   "Søren",    "François", "Ümit"};
const std::vector<std::string> Streets = {
    "Dorpsstraat",         "Kerkstraat",  "Molenweg",        "Schoolstraat", "Julianalaan",   "Beatrixstraat",
    "Lindelaan",           "Esdoornlaan", "Stationsweg",     "Havenstraat",  "Nieuwe Gracht", "Burgemeester Bosstraat",
    "Prinses Irenestraat", "Hoofdweg",    "Café de Kroonpad"};

struct TAccount {
  int32_t Number;
  std::string Name;
  bool AlwaysShown;
};

// Numbers below 200 are money accounts (cash, bank, savings), the 200s are income and the 300s are
// costs. AccountRecords and JournalRow rely on these ranges.
const std::vector<TAccount> Accounts = {
    {100, "Kas", true},
    {101, "Bank", true},
    {102, "Spaarrekening", true},
    {200, "Contributies", false},
    {201, "Subsidie gemeente", false},
    {202, "Donaties en giften", false},
    {203, "Opbrengst activiteiten", false},
    {300, "Huur repetitieruimte", false},
    {301, "Dirigent", false},
    {302, "Drukwerk en porto", false},
    {303, "Koffie, thee & frisdrank", false},
    {304, "Verzekeringen", false},
    {305, "Bankkosten", false},
    {306, "Bladmuziek", false},
};

// One record by field name (the legacy components' names), values as the
// dBase file holds them but in UTF-8.
struct TDemoRecord {
  // Keyed by field name. WriteTable needs a value for every field of the definition and ignores
  // any extra key.
  std::map<std::string, std::string> Values;
  bool Deleted = false;
};

std::string TwoDigits(int32_t Value) {
  char Text[16];
  // %02d pads to at least two digits: 7 gives "07", and 123 stays "123".
  std::snprintf(Text, sizeof Text, "%02d", Value);
  return Text;
}

// Amounts are kept in cents and written with a point whatever the locale.
std::string AmountText(int64_t Cents) {
  // The sign is split off before the division, so -1234 gives "-12.34" and 5 gives "0.05".
  const int64_t Whole = (Cents < 0 ? -Cents : Cents) / 100;
  return (Cents < 0 ? "-" : "") + std::to_string(Whole) + "." +
         TwoDigits(static_cast<int32_t>((Cents < 0 ? -Cents : Cents) % 100));
}

// The Dutch way of writing an amount, for text fields: "€ 45,00".
std::string EuroText(int64_t Cents) {
  std::string Text = AmountText(Cents);
  // EuroText(4500) gives "45.00", then "€ 45,00".
  std::replace(Text.begin(), Text.end(), '.', ',');
  return "€ " + Text;
}

chrono::year_month_day DayOfYear(int32_t Year, int32_t Day) {
  // Day 0 is 1 January. A day past the year's end rolls over, so DayOfYear(2025, 14) is 15 January
  // 2025.
  return chrono::year_month_day(chrono::sys_days(chrono::year(Year) / 1 / 1) + chrono::days(Day));
}

std::string DateText(const chrono::year_month_day& Date) {
  // The dBase date form YYYYMMDD: 15 January 2024 gives "20240115".
  return std::to_string(static_cast<int>(Date.year())) +
         TwoDigits(static_cast<int32_t>(static_cast<unsigned>(Date.month()))) +
         TwoDigits(static_cast<int32_t>(static_cast<unsigned>(Date.day())));
}

std::string Logical(bool Value) { return Value ? "T" : "F"; }

// Letters and digits of a name for an e-mail address: accents dropped, in small letters.
std::string AddressPart(const std::string& Name) {
  // Windows-1252 0xC0 to 0xFF without their accents; '.' drops the character.
  static const char Folded[] = "aaaaaaaceeeeiiiidnooooo.ouuuuytsaaaaaaaceeeeiiiidnooooo.ouuuuyty";
  std::string Part;
  for (const unsigned char C : Utf8ToWin1252(Name)) {
    char Plain = static_cast<char>(C);
    // Bytes from 0xC0 up are replaced through the table. Lower bytes are kept as they are, and the
    // filter below drops anything that is not a letter or digit.
    if (C >= 0xC0) Plain = Folded[C - 0xC0];
    if (Plain >= 'A' && Plain <= 'Z') Plain = static_cast<char>(Plain - 'A' + 'a');
    // Spaces, hyphens, apostrophes and the table's '.' entries are dropped here, so "van den Berg"
    // becomes "vandenberg".
    if ((Plain >= 'a' && Plain <= 'z') || (Plain >= '0' && Plain <= '9')) Part += Plain;
  }
  return Part;
}

// ---- Writing a table ----

const TLegacyTableDefinition& LegacyDefinition(const std::string& Component) {
  // Linear search by component name; an unknown name is a logic error.
  for (const TLegacyTableDefinition& Definition : LegacyTableDefinitions())
    if (Definition.ComponentName == Component) return Definition;
  throw std::logic_error("No legacy table component " + Component);
}

// Writes the file of a legacy component from records keyed by its field names.
void WriteTable(const std::filesystem::path& Folder, const std::string& Component, const TDemoAssociation& Association,
                const std::vector<TDemoRecord>& Records) {
  const TLegacyTableDefinition& Definition = LegacyDefinition(Component);
  // stem() drops whatever extension the stored table name has, and ".dbf" is put in its place.
  const std::filesystem::path File = Folder / std::filesystem::path(Definition.TableName).stem().concat(".dbf");
  // The header's date is fixed at 28 December of the association's year, so the files do not
  // depend on the day they were made.
  TDbaseWriter Writer(File, DbaseFieldsOf(Definition), TDbfDate{Association.Year, 12, 28});
  // One row buffer is reused; every entry is overwritten for each record.
  std::vector<std::string> Row(Definition.Fields.size());
  for (const TDemoRecord& Record : Records) {
    for (size_t Index = 0; Index < Definition.Fields.size(); ++Index) {
      const std::string& Name = Definition.Fields[Index].FieldName;
      const auto Found = Record.Values.find(Name);
      // Every field of the definition needs a value in the record. Empty strings count as values.
      if (Found == Record.Values.end()) throw std::logic_error("The demo gives no value for " + Component + "." + Name);
      Row[Index] = Utf8ToWin1252(Found->second);
      // Text longer than its field is cut, as the old edition's entry fields did.
      if (Writer.Fields()[Index].Type == TDbfFieldType::Character)
        Row[Index].resize(std::min<size_t>(Row[Index].size(), Writer.Fields()[Index].Length));
    }
    // Writes the record with its deletion mark.
    Writer.Add(Row, Record.Deleted);
  }
  // Called once, after the last record is added.
  Writer.Finish();
}

// ---- Members ----

struct TDemoMember {
  std::string Surname;
  std::string FirstName;
  std::string Kind;  // SoortLid
  int32_t FeeCents = 0;
  int32_t PaidMonths = 0;  // January up to this month is paid
  std::string Email;

  std::string FullName() const { return FirstName + " " + Surname; }
};

TDemoMember MakeMember(TDemoRandom& Random, const TDemoAssociation& Association) {
  TDemoMember Member;
  Member.Surname = Random.Pick(Surnames);
  Member.FirstName = Random.Pick(FirstNames);
  // Draws 0 to 13 give "Lid" (70 in 100), 14 to 16 "Jeugdlid", 17 and 18 "Donateur", and 19
  // "Erelid".
  const uint32_t Kind = Random.Below(20);
  Member.Kind = Kind < 14 ? "Lid" : Kind < 17 ? "Jeugdlid" : Kind < 19 ? "Donateur" : "Erelid";
  // A "Lid" pays the full fee, a "Jeugdlid" half (4500 gives 2250), a "Donateur" 2000 cents, and
  // an "Erelid" nothing.
  Member.FeeCents = Member.Kind == "Lid"        ? Association.FeeCents
                    : Member.Kind == "Jeugdlid" ? Association.FeeCents / 2
                    : Member.Kind == "Donateur" ? 2000
                                                : 0;
  // A member without a fee counts as paid for all 12 months and takes no draw here, which shifts
  // every later draw.
  Member.PaidMonths = Member.FeeCents == 0 ? 12 : Random.Between(0, 12);
  static const std::vector<std::string> Domains = {"example.nl", "example.com", "example.org"};
  // About 85 in 100 members get an address. The domain is drawn only when an address is made.
  if (!Random.Chance(15))
    Member.Email = AddressPart(Member.FirstName) + "." + AddressPart(Member.Surname) + "@" + Random.Pick(Domains);
  return Member;
}

std::vector<TDemoMember> MakeMembers(TDemoRandom& Random, const TDemoAssociation& Association) {
  std::vector<TDemoMember> Members;
  // The later steps index into Members, so Association.Members must be at least 1.
  for (uint32_t Index = 0; Index < Association.Members; ++Index) Members.push_back(MakeMember(Random, Association));
  return Members;
}

void AddMonthFields(TDemoRecord& Record, const TDemoMember& Member, bool BlankAdvance) {
  static const char* const Months[] = {"jan", "feb", "mrt", "apr", "mei", "jun",
                                       "jul", "aug", "sep", "okt", "nov", "dec"};
  for (int32_t Month = 0; Month < 12; ++Month) {
    std::string Name = Months[Month];
    // PaidMonths 3 marks jan, feb and mrt as paid.
    const bool Paid = Month < Member.PaidMonths;
    // An unpaid month among the first nine (jan to sep) gets the "A" mark. "V" is the
    // paid-in-advance mark, and the capitalised name, such as "Jan", is the paid mark.
    Record.Values["A" + Name] = Logical(!Paid && Month < 9);  // reminded
    // With BlankAdvance the logical gets an empty value instead of "F".
    Record.Values["V" + Name] = BlankAdvance ? "" : Logical(false);
    // Capitalises only the first letter: "mrt" becomes "Mrt".
    Name[0] = static_cast<char>(Name[0] - 'a' + 'A');
    Record.Values[Name] = Logical(Paid);
  }
}

TDemoRecord MemberRecord(const TDemoMember& Member, size_t Index, TDemoRandom& Random,
                         const TDemoAssociation& Association) {
  TDemoRecord Record;
  auto& V = Record.Values;
  V["Naam"] = Member.Surname;
  V["Voornaam"] = Member.FirstName;
  // One draw per statement: the order of the operands of + is not fixed.
  const std::string& Street = Random.Pick(Streets);
  V["Straat"] = Street + " " + std::to_string(Random.Between(1, 140));
  const int32_t PostalNumber = Random.Between(1000, 9999);
  // Each postal letter is one of A to Z.
  const char PostalLetter1 = static_cast<char>('A' + Random.Below(26));
  const char PostalLetter2 = static_cast<char>('A' + Random.Below(26));
  V["Pcode"] = std::to_string(PostalNumber) + " " + PostalLetter1 + PostalLetter2;
  // About 70 in 100 live in the first town; the rest get a town drawn from all of them, the first
  // one included.
  V["Plaats"] = Random.Chance(70) ? Association.Towns.front() : Random.Pick(Association.Towns);
  V["Email"] = Member.Email;
  std::string Account;
  for (const int32_t Digits : {2, 2, 2, 3}) {
    if (!Account.empty()) Account += ".";
    Account += std::to_string(Random.Between(Digits == 2 ? 10 : 100, Digits == 2 ? 99 : 999));
  }
  V["BankGiro"] = Account;
  // Junior members are born 2008 to 2014, the others 1938 to 2000. Either way the draw count is
  // the same.
  const int32_t BirthYear = Member.Kind == "Jeugdlid" ? Random.Between(2008, 2014) : Random.Between(1938, 2000);
  const int32_t BirthMonth = Random.Between(1, 12);
  const int32_t BirthDay = Random.Between(1, 28);
  // One member never gave a date of birth.
  V["GebDatum"] = Index == 7 ? "" : TwoDigits(BirthDay) + "-" + TwoDigits(BirthMonth) + "-" + std::to_string(BirthYear);
  const int32_t AreaCode = Random.Between(10, 79);
  V["Telefoon1"] = "0" + std::to_string(AreaCode) + "-" + std::to_string(Random.Between(1000000, 9999999));
  V["Telefoon2"] = Random.Chance(50) ? "06-" + std::to_string(Random.Between(10000000, 99999999)) : "";
  V["SoortLid"] = Member.Kind;
  V["Contributie"] = Member.FeeCents == 0 ? "vrijgesteld" : EuroText(Member.FeeCents);
  V["KM1"] = Random.Pick(Association.Roles);
  // The joining year runs from the later of 1975 and age six up to the association's year: born
  // 1990 gives 1996 to the association's year.
  V["KM2"] = "Lid sinds " + std::to_string(Random.Between(std::max(1975, BirthYear + 6), Association.Year));
  // Members 0, 9, 18 and so on are board members.
  V["KM3"] = Index % 9 == 0 ? "Bestuurslid" : "";
  V["KM4"] = Random.Chance(10) ? "Helpt bij het kerstconcert" : "";
  for (int32_t Number = 5; Number <= 10; ++Number) V["KM" + std::to_string(Number)] = "";
  // One member's paid-in-advance marks were never filled in: logicals without a value.
  AddMonthFields(Record, Member, Index == 3);
  return Record;
}

std::vector<TDemoRecord> MemberRecords(const std::vector<TDemoMember>& Members, TDemoRandom& Random,
                                       const TDemoAssociation& Association) {
  std::vector<TDemoRecord> Records;
  for (size_t Index = 0; Index < Members.size(); ++Index) {
    Records.push_back(MemberRecord(Members[Index], Index, Random, Association));
    // A member who left: the record is still in the file, marked deleted.
    if (Index == 4) {
      // The former member is drawn right after record 4 and takes its draws from the same stream.
      // Because it is not in Members, it does not appear in the journal or the mails. Its record
      // reuses Index 4, so the special cases for 3 and 7 do not apply to it.
      TDemoMember Former = MakeMember(Random, Association);
      Former.Surname = "Oud-lid " + Former.Surname;
      Records.push_back(MemberRecord(Former, Index, Random, Association));
      Records.back().Deleted = true;
    }
  }
  return Records;
}

// ---- The books ----

struct TJournalRow {
  int32_t Day;  // of the year, from 0
  std::string Description;
  int32_t From;
  int32_t To;
  int64_t Cents;
};

struct TExpense {
  std::string Description;
  int32_t Account;
  int32_t LowCents;
  int32_t HighCents;
  bool FromCash;
};

const std::vector<TExpense> Expenses = {
    {"Huur repetitieruimte", 300, 12000, 18000, false},    {"Vergoeding dirigent", 301, 25000, 40000, false},
    {"Drukwerk programmaboekje", 302, 3000, 12000, false}, {"Postzegels en enveloppen", 302, 500, 2500, true},
    {"Koffie, thee en koekjes", 303, 1000, 4000, true},    {"Verzekering aansprakelijkheid", 304, 9000, 16000, false},
    {"Bankkosten kwartaal", 305, 900, 1500, false},        {"Bladmuziek bestelling", 306, 2500, 9000, false},
};

TJournalRow JournalRow(int32_t Day, TDemoRandom& Random, const std::vector<TDemoMember>& Members) {
  // Any member can be drawn, including ones without a fee.
  const TDemoMember& Member = Members[Random.Below(static_cast<uint32_t>(Members.size()))];
  // Draws below 50 for a member without a fee fall through to the next test and become bar income,
  // so bar income is slightly more common than 10 in 100.
  const uint32_t Kind = Random.Below(100);
  // A contribution is booked from income account 200 into the bank account 101.
  if (Kind < 50 && Member.FeeCents > 0) return {Day, "Contributie " + Member.FullName(), 200, 101, Member.FeeCents};
  if (Kind < 60) return {Day, "Opbrengst bar na de repetitie", 203, 100, Random.Between(1500, 8000)};
  if (Kind < 65) return {Day, "Gift van " + Member.FullName(), 202, 101, Random.Between(10, 100) * 500};
  // Moves from bank to savings in steps of 50 euros, from 100 to 500 euros.
  if (Kind < 70) return {Day, "Naar spaarrekening", 101, 102, Random.Between(2, 10) * 5000};
  // The remaining 30 in 100 draws are expenses, paid from cash or bank into the matching cost
  // account.
  const TExpense& Expense = Expenses[Random.Below(static_cast<uint32_t>(Expenses.size()))];
  return {Day, Expense.Description, Expense.FromCash ? 100 : 101, Expense.Account,
          Random.Between(Expense.LowCents, Expense.HighCents)};
}

std::vector<TJournalRow> MakeJournal(TDemoRandom& Random, const std::vector<TDemoMember>& Members,
                                     const TDemoAssociation& Association) {
  std::vector<TJournalRow> Rows;
  Rows.push_back({0, "Beginsaldo kas naar bank", 100, 101, 5000});
  for (uint32_t Index = 1; Index < Association.JournalRows; ++Index) {
    // Spreads the rows over the year: with 260 rows, row 130 falls on day 130 × 360 / 260 = 180.
    // The last row lands before day 360.
    const int32_t Day = static_cast<int32_t>(Index * 360 / Association.JournalRows);
    // With 260 rows, row 86 is the fixed 750-euro subsidy. It replaces a random row and draws
    // nothing.
    if (Index == Association.JournalRows / 3)
      Rows.push_back({Day, "Subsidie gemeente " + Association.Towns.front(), 201, 101, 75000});
    else
      Rows.push_back(JournalRow(Day, Random, Members));
  }
  return Rows;
}

std::vector<TDemoRecord> JournalRecords(const std::vector<TJournalRow>& Rows, const TDemoAssociation& Association) {
  std::vector<TDemoRecord> Records;
  for (size_t Index = 0; Index < Rows.size(); ++Index) {
    const TJournalRow& Row = Rows[Index];
    // JrNr counts from 1, so it matches the row's position plus one.
    Records.push_back({{{"JrNr", std::to_string(Index + 1)},
                        {"Datum", DateText(DayOfYear(Association.Year, Row.Day))},
                        {"Omschrijving", Row.Description},
                        {"Vanrekening", std::to_string(Row.From)},
                        {"Naarrekening", std::to_string(Row.To)},
                        {"Bedrag", AmountText(Row.Cents)}}});
  }
  return Records;
}

// Money accounts show their balance, the others what went through them.
std::vector<TDemoRecord> AccountRecords(const std::vector<TJournalRow>& Journal) {
  // Opening balances: cash 150, bank 2450 and savings 5000 euros.
  std::map<int32_t, int64_t> Saldo = {{100, 15000}, {101, 245000}, {102, 500000}};
  for (const TJournalRow& Row : Journal) {
    // A money account the amount leaves loses it; any other From account gains it, as the To
    // account does. A 45-euro contribution from 200 to 101 adds 4500 to both, and a 150-euro rent
    // from 101 to 300 takes 15000 from 101 and adds it to 300.
    Saldo[Row.From] += Row.From < 200 ? -Row.Cents : Row.Cents;
    Saldo[Row.To] += Row.Cents;
  }
  std::vector<TDemoRecord> Records;
  // One record per account, in the list's order. An account no row touched gets 0 from the map.
  for (const TAccount& Account : Accounts)
    Records.push_back({{{"Nummer", std::to_string(Account.Number)},
                        {"Naam", Account.Name},
                        {"saldo", AmountText(Saldo[Account.Number])},
                        {"Altijdtonen", Logical(Account.AlwaysShown)}}});
  return Records;
}

TDemoRecord MutationRecord(const std::string& Date, const std::string& Description, int64_t Cents) {
  return {{{"Datum", Date}, {"Omschrijving", Description}, {"Bedrag", AmountText(Cents)}}};
}

std::vector<TDemoRecord> ToReceiveRecords(const std::vector<TDemoMember>& Members,
                                          const TDemoAssociation& Association) {
  std::vector<TDemoRecord> Records;
  // At most 8 members who owe part of a fee are included, each dated day 300 plus its index:
  // member 3 falls on day 303.
  for (size_t Index = 0; Index < Members.size() && Records.size() < 8; ++Index)
    if (Members[Index].PaidMonths < 12 && Members[Index].FeeCents > 0)
      Records.push_back(MutationRecord(DateText(DayOfYear(Association.Year, 300 + static_cast<int32_t>(Index))),
                                       "Contributie " + Members[Index].FullName(), Members[Index].FeeCents));
  // Promised, but nobody knows yet when it comes: no date.
  Records.push_back(MutationRecord("", "Subsidie gemeente " + Association.Towns.front() + " (toegezegd)", 50000));
  return Records;
}

std::vector<TDemoRecord> ToPayRecords(const TDemoAssociation& Association) {
  // The last two bills fall in the next year, on 15 and 21 January.
  const int32_t Next = Association.Year + 1;
  return {MutationRecord(DateText(DayOfYear(Association.Year, 340)), "Huur repetitieruimte december", 15000),
          MutationRecord(DateText(DayOfYear(Association.Year, 345)), "Vergoeding dirigent december", 32500),
          MutationRecord(DateText(DayOfYear(Association.Year, 350)), "Drukwerk kerstconcert", 8950),
          MutationRecord(DateText(DayOfYear(Next, 14)), "Verzekering " + std::to_string(Next), 12475),
          MutationRecord(DateText(DayOfYear(Next, 20)), "Bladmuziek \"Misa Criolla\" à 12 stuks", 21600)};
}

// ---- Mails ----

std::string Letter(const TDemoMember& Member, const std::vector<std::string>& Paragraphs,
                   const TDemoAssociation& Association) {
  // Lines end in CR LF, with a blank line after the greeting and after each paragraph.
  std::string Text = "Beste " + Member.FirstName + ",\r\n\r\n";
  for (const std::string& Paragraph : Paragraphs) Text += Paragraph + "\r\n\r\n";
  return Text + "Met vriendelijke groet,\r\n\r\nHet bestuur van " + Association.Name + "\r\n";
}

std::vector<TDemoRecord> MailRecords(const std::vector<TDemoMember>& Members, const TDemoAssociation& Association) {
  const std::string Year = std::to_string(Association.Year);
  struct TMail {
    int32_t Day;
    std::string Time;
    std::string Subject;
    std::vector<std::string> Paragraphs;
  };
  const std::vector<TMail> Mails = {
      {40,
       "19:42:10",
       "Herinnering contributie " + Year,
       {"Volgens onze administratie is uw contributie over " + Year + " nog niet (geheel) betaald.",
        "Wilt u het bedrag overmaken op rekening 12.34.56.789 ten name van " + Association.Name + "?"}},
      {75,
       "20:05:00",
       "Uitnodiging algemene ledenvergadering",
       {"Hierbij nodigen wij u uit voor de algemene ledenvergadering op donderdag 4 april in het café naast "
        "de repetitieruimte in " +
            Association.Towns.front() + ". De zaal is open vanaf 19.30 uur.",
        "Op de agenda staan het jaarverslag, het financieel verslag over het afgelopen jaar, het verslag van "
        "de kascommissie, de begroting voor " +
            Year +
            " en de verkiezing van twee bestuursleden. De stukken "
            "liggen een week van tevoren ter inzage bij de secretaris.",
        "Wie een punt voor de rondvraag heeft, kan dat vooraf per e-mail doorgeven. Na afloop is er een "
        "drankje; de eerste consumptie is voor rekening van de vereniging.",
        "Kunt u niet komen? U kunt een ander lid machtigen om namens u te stemmen. Een volmacht vindt u "
        "op de website en in het clubblad."}},
      {120,
       "08:15:30",
       "Repetitierooster voorjaar",
       {"In de bijlage vindt u het rooster tot de zomer. Let op: "
        "op 2e Pinksterdag is er géén repetitie."}},
      {300,
       "22:48:05",
       "Kerstconcert: wie helpt er mee?",
       {"Voor het kerstconcert zoeken we nog vrijwilligers voor de kaartverkoop, de garderobe en het zetten "
        "van koffie en thee. Aanmelden kan bij de secretaris.",
        "Alvast hartelijk dank!"}},
      {330,
       "12:00:00",
       "Welkom bij " + Association.Name,
       {"Fijn dat u lid bent geworden! Uw eerste repetitie is "
        "aanstaande dinsdag."}},
  };
  std::vector<TDemoRecord> Records;
  for (size_t Index = 0; Index < Mails.size(); ++Index) {
    // Picks members 1, 6, 11, 16 and 21 modulo the member count. A member without an address gets
    // an empty Madres.
    const TDemoMember& Member = Members[(Index * 5 + 1) % Members.size()];
    const TMail& Mail = Mails[Index];
    Records.push_back({{{"Mnaam", Member.FullName()},
                        {"Datum", DateText(DayOfYear(Association.Year, Mail.Day))},
                        {"Tijd", Mail.Time},
                        {"Madres", Member.Email},
                        {"Monderwerp", Mail.Subject},
                        {"Mmail", Letter(Member, Mail.Paragraphs, Association)}}});
  }
  // A draft that was never sent: no date, no time, no text yet.
  Records.push_back({{{"Mnaam", "Alle leden"},
                      {"Datum", ""},
                      {"Tijd", ""},
                      {"Madres", ""},
                      {"Monderwerp", "Concept: nieuwsbrief najaar"},
                      {"Mmail", ""}}});
  return Records;
}

// ---- Budget ----

std::vector<TDemoRecord> BudgetRecords(const TDemoAssociation& Association) {
  // Income: contributions, subsidy, gifts, activities, interest; costs: the expense accounts.
  const std::vector<int64_t> Income = {Association.FeeCents * static_cast<int64_t>(Association.Members), 75000, 40000,
                                       60000, 2500};
  // Seven cost items, in the order of the "uit" fields.
  const std::vector<int64_t> Costs = {180000, 360000, 50000, 30000, 14000, 5000, 40000};
  std::vector<TDemoRecord> Records;
  // Three records: the year before, the association's year and the next one.
  for (int32_t Year = Association.Year - 1; Year <= Association.Year + 1; ++Year) {
    TDemoRecord Record;
    Record.Values["jaar"] = std::to_string(Year);
    Record.Values["Omschrijving"] = "Begroting " + std::to_string(Year) + (Year > Association.Year ? " (ontwerp)" : "");
    // Figures grow by 3 per cent a year: 97, 100 and 103 per cent. Cost 180000 gives 174600,
    // 180000 and 185400.
    const int64_t Growth = 100 + 3 * (Year - Association.Year);  // per cent of this year's figures
    // Fills all 40 income and cost items. Items past the lists get 0, written "0.00".
    for (size_t Item = 1; Item <= 40; ++Item) {
      // Integer division truncates: 14000 × 103 / 100 gives 14420 exactly, while odd amounts lose
      // their fraction of a cent.
      const int64_t In = Item <= Income.size() ? Income[Item - 1] * Growth / 100 : 0;
      const int64_t Out = Item <= Costs.size() ? Costs[Item - 1] * Growth / 100 : 0;
      Record.Values["ink" + TwoDigits(static_cast<int32_t>(Item))] = AmountText(In);
      Record.Values["uit" + TwoDigits(static_cast<int32_t>(Item))] = AmountText(Out);
    }
    Records.push_back(Record);
  }
  return Records;
}

}  // namespace

const std::vector<TDemoAssociation>& DemoAssociations() {
  // Towns.front() is the town used as the association's home throughout the tables and letters.
  static const std::vector<TDemoAssociation> Associations = {
      {0,
       "Muziekvereniging Crescendo",
       {"Zuidbroek", "Veendam", "Hoogezand", "Muntendam", "Meeden"},
       {"Trompet", "Klarinet", "Hobo", "Dwarsfluit", "Saxofoon", "Trombone", "Slagwerk", "Tuba", "Hoorn", "Eufonium"},
       36,
       260,
       4500,
       2024,
       1907,
       {176, 32, 48}},
      {1,
       "Gemengd Koor Élan",
       {"Zwolle", "Hattem", "Kampen", "Dalfsen", "Heino"},
       {"Sopraan", "Alt", "Tenor", "Bas"},
       22,
       150,
       3250,
       2024,
       1962,
       {32, 96, 160}},
  };
  return Associations;
}

TDemoTableCounts WriteDemoTables(const std::filesystem::path& Folder, const TDemoAssociation& Association) {
  // All generators share one stream in a fixed order: members, journal, member records. Changing
  // that order, or adding a draw anywhere, changes every value drawn after it. The mails,
  // accounts, other mutations and budget draw nothing.
  TDemoRandom Random(Association.Seed);
  const std::vector<TDemoMember> Members = MakeMembers(Random, Association);
  const std::vector<TJournalRow> Journal = MakeJournal(Random, Members, Association);
  const std::vector<TDemoRecord> MemberFile = MemberRecords(Members, Random, Association);
  const std::vector<TDemoRecord> Mails = MailRecords(Members, Association);
  WriteTable(Folder, "LedenNT", Association, MemberFile);
  WriteTable(Folder, "RekNT", Association, AccountRecords(Journal));
  WriteTable(Folder, "TeontNT", Association, ToReceiveRecords(Members, Association));
  WriteTable(Folder, "TebetNT", Association, ToPayRecords(Association));
  WriteTable(Folder, "JourNT", Association, JournalRecords(Journal, Association));
  WriteTable(Folder, "MailNT", Association, Mails);
  WriteTable(Folder, "BegrNT", Association, BudgetRecords(Association));

  TDemoTableCounts Counts;
  Counts.Members = static_cast<uint32_t>(Members.size());
  // The file has one deleted record when there are at least five members, so this is 1, otherwise
  // 0.
  Counts.DeletedMembers = static_cast<uint32_t>(MemberFile.size() - Members.size());
  // Always the 14 fixed accounts.
  Counts.Accounts = static_cast<uint32_t>(Accounts.size());
  Counts.JournalRows = static_cast<uint32_t>(Journal.size());
  Counts.Mails = static_cast<uint32_t>(Mails.size());
  return Counts;
}

}  // namespace vev
