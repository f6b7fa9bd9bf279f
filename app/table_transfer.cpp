// The table steps of a transfer run: leden, rekeningen, teontvangen, begroting, tebetalen, journaal, mailtjes.
#include "app/table_transfer.h"

#include <chrono>
#include <initializer_list>
#include <string>

#include "engine/components/field.h"
#include "engine/components/vev_table.h"

namespace vev {

namespace {

// Handed to Progress.Wait after most steps; what the pause does is up to the progress object, and
// TTerminalProgress ignores it.
constexpr std::chrono::milliseconds PauseAfterTable{1000};

// Builds one copy per name, with the same legacy and destination name and the same Kind for all,
// in the order of Names; for example Same({"jan", "feb"}, Boolean) gives jan to jan and feb to
// feb, both Boolean.
std::vector<TFieldCopy> Same(std::initializer_list<const char*> Names, TValueKind Kind) {
  std::vector<TFieldCopy> Copies;
  for (const char* Name : Names) Copies.push_back({Name, Name, Kind});
  return Copies;
}

// Appends More after To's current entries, which keeps the order that CopyFields later follows.
void Append(std::vector<TFieldCopy>& To, const std::vector<TFieldCopy>& More) {
  To.insert(To.end(), More.begin(), More.end());
}

// Built once for LedenFieldCopies: 10 text fields, three groups of 12 booleans, 2 more text
// fields, then KM1 to KM10 read from the legacy table and written to km1 to km10, the only leden
// fields whose names differ; 58 copies in all.
std::vector<TFieldCopy> MakeLedenFieldCopies() {
  using enum TValueKind;
  std::vector<TFieldCopy> Copies = Same({"Naam", "Voornaam", "straat", "pcode", "plaats", "email", "bankgiro",
                                         "gebdatum", "Telefoon1", "Telefoon2"},
                                        Text);
  Append(Copies, Same({"ajan", "afeb", "amrt", "aapr", "amei", "ajun", "ajul", "aaug", "asep", "aokt", "anov",
                       "adec"},
                      Boolean));
  Append(Copies,
         Same({"jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"}, Boolean));
  Append(Copies, Same({"vjan", "vfeb", "vmrt", "vapr", "vmei", "vjun", "vjul", "vaug", "vsep", "vokt", "vnov",
                       "vdec"},
                      Boolean));
  Append(Copies, Same({"contributie", "soortlid"}, Text));
  Append(Copies, {{"KM1", "km1", Text}, {"KM2", "km2", Text}, {"KM3", "km3", Text}, {"KM4", "km4", Text},
                  {"KM5", "km5", Text}, {"KM6", "km6", Text}, {"KM7", "km7", Text}, {"KM8", "km8", Text},
                  {"KM9", "km9", Text}, {"KM10", "km10", Text}});
  return Copies;
}

// Built once for BegrotingFieldCopies: jaar and Omschrijving as text, then ink01 to ink40 followed
// by uit01 to uit40 as numbers, 82 copies in all.
std::vector<TFieldCopy> MakeBegrotingFieldCopies() {
  std::vector<TFieldCopy> Copies{{"jaar", "jaar", TValueKind::Text},
                                 {"Omschrijving", "Omschrijving", TValueKind::Text}};
  for (const char* Kind : {"ink", "uit"})
    for (int Number = 1; Number <= 40; ++Number) {
      // Numbers below 10 get one leading zero so every name has two digits: Kind "ink" with Number
      // 7 gives "ink07", with Number 12 gives "ink12".
      const std::string Name = std::string(Kind) + (Number < 10 ? "0" : "") + std::to_string(Number);
      Copies.push_back({Name, Name, TValueKind::Number});
    }
  return Copies;
}

// Reads one legacy field of the current record and writes it into the
// destination's record buffer.
void CopyField(TLegacyTable& From, TVEVTable& To, const TFieldCopy& Copy) {
  // Both fields are looked up by name for every field of every record; nothing is cached between
  // records.
  const TLegacyField& Source = From.FieldByName(Copy.LegacyField);
  TField& Dest = To.FieldByName(Copy.DestField);
  // Kind chooses the getter on the legacy field and the matching setter on the destination field;
  // the switch covers all four kinds.
  switch (Copy.Kind) {
    case TValueKind::Text: Dest.SetAsString(Source.AsString()); break;
    case TValueKind::Number: Dest.SetAsFloat(Source.AsFloat()); break;
    case TValueKind::Boolean: Dest.SetAsBoolean(Source.AsBoolean()); break;
    case TValueKind::DateTime: Dest.SetAsDateTime(Source.AsDateTime()); break;
  }
}

// Copies into the record the caller started with Insert, in the list's order; posting is left to
// the caller.
void CopyFields(TLegacyTable& From, TVEVTable& To, const std::vector<TFieldCopy>& Copies) {
  for (const TFieldCopy& Copy : Copies) CopyField(From, To, Copy);
}

// Makes the destination table empty and open, opens the legacy table on its
// first record, and sets the gauge to count its records.
void PrepareStep(TLegacyTable& Legacy, TVEVTable& Dest, TTransferProgress& Progress) {
  // The destination is emptied between Close and Open, and the legacy table is opened before its
  // RecordCount and First are used.
  Dest.Close();
  Dest.EmptyAllRecords();
  Legacy.Open();
  Dest.Open();
  const int32_t Count = Legacy.RecordCount();
  Legacy.First();
  // Position goes to 0 before the new maximum is set, so the previous step's position is never
  // shown against this step's maximum.
  Progress.SetGaugePosition(0);
  Progress.SetGaugeMaximum(Count);
}

// One new destination record per legacy record, each posted on its own.
void CopyRecords(TLegacyTable& Legacy, TVEVTable& Dest, const std::vector<TFieldCopy>& Copies,
                 TTransferProgress& Progress) {
  // Counter counts the records copied in this call; with N legacy records the gauge ends at N.
  int32_t Counter = 0;
  while (!Legacy.Eof()) {
    ++Counter;
    // Insert starts a new destination record, CopyFields fills it and Post stores it before the
    // legacy cursor moves on. An empty legacy table leaves the destination empty and the gauge at
    // 0.
    Dest.Insert();
    CopyFields(Legacy, Dest, Copies);
    Dest.Post();
    Legacy.Next();
    Progress.SetGaugePosition(Counter);
  }
}

// Written out rather than built on PrepareStep and CopyRecords: the legacy table is opened before
// the destination is closed, the maximum is set before the position, and Post comes after
// Legacy.Next.
void TransferLeden(TDataModule1& Module, TTransferProgress& Progress) {
  TLegacyTable& Legacy = *Module.LedenNT;
  TVEVTable& Dest = *Module.ledentabel;
  Progress.SetStatusText("leden.dbf naar reruvovi.vev");
  int32_t Counter = 0;
  Legacy.Open();
  Dest.Close();
  Dest.EmptyAllRecords();
  Dest.Open();
  const int32_t Count = Legacy.RecordCount();
  Legacy.First();
  Progress.SetGaugeMaximum(Count);
  Progress.SetGaugePosition(0);
  // On the empty table this starts an insert; the first Insert below drops
  // it unchanged, so no record comes of it.
  Dest.Edit();
  while (!Legacy.Eof()) {
    ++Counter;
    Dest.Insert();
    CopyFields(Legacy, Dest, LedenFieldCopies());
    Legacy.Next();
    Dest.Post();
    Progress.SetGaugePosition(Counter);
  }
  // The closes and the pause happen only when the loop completes; an exception from a field copy
  // or a Post skips all three.
  Legacy.Close();
  Dest.Close();
  Progress.Wait(PauseAfterTable);
}

// Each entry of ExtraAccounts becomes its own posted record with saldo 0 and altijdtonen false;
// the field names are written here, not taken from RekeningenFieldCopies.
void AddExtraAccounts(TVEVTable& Accounts) {
  for (const TExtraAccount& Account : ExtraAccounts()) {
    Accounts.Insert();
    Accounts.FieldByName("Nummer").SetAsFloat(Account.Nummer);
    Accounts.FieldByName("Naam").SetAsString(Account.Naam);
    Accounts.FieldByName("saldo").SetAsFloat(0);
    Accounts.FieldByName("altijdtonen").SetAsBoolean(false);
    Accounts.Post();
  }
}

// Like TransferTable but without PrepareStep, so the gauge maximum is not reset, and with the
// extra accounts added while the destination is still open.
void TransferRekeningen(TDataModule1& Module, TTransferProgress& Progress) {
  TLegacyTable& Legacy = *Module.RekNT;
  TVEVTable& Dest = *Module.rekeningtabel;
  Progress.SetStatusText("rekeningen.dbf naar rekeningen.vev");
  Legacy.Open();
  Dest.Close();
  Dest.EmptyAllRecords();
  Dest.Open();
  Legacy.First();
  // The gauge keeps the maximum of the leden step and counts on from 0 up.
  CopyRecords(Legacy, Dest, RekeningenFieldCopies(), Progress);
  // Runs before Dest.Close, since it inserts into the open destination table.
  AddExtraAccounts(Dest);
  Legacy.Close();
  Dest.Close();
  Progress.Wait(PauseAfterTable);
}

// Which table TransferTable closes first; TransferTables passes DestFirst for teontvangen and
// begroting and LegacyFirst for tebetalen, journaal and mailtjes.
enum class TCloseOrder { DestFirst, LegacyFirst };

// The plain steps: empty, copy every record, close both tables.
void TransferTable(TLegacyTable& Legacy, TVEVTable& Dest, const std::vector<TFieldCopy>& Copies,
                   TCloseOrder Order, TTransferProgress& Progress) {
  PrepareStep(Legacy, Dest, Progress);
  CopyRecords(Legacy, Dest, Copies, Progress);
  if (Order == TCloseOrder::DestFirst) {
    Dest.Close();
    Legacy.Close();
  } else {
    Legacy.Close();
    Dest.Close();
  }
}

}  // namespace

// Built on the first call and kept for the program's life; C++ builds a function-local static
// once, even when several threads make the first call together, and every caller gets the same
// vector.
const std::vector<TFieldCopy>& LedenFieldCopies() {
  static const std::vector<TFieldCopy> Copies = MakeLedenFieldCopies();
  return Copies;
}

const std::vector<TFieldCopy>& RekeningenFieldCopies() {
  static const std::vector<TFieldCopy> Copies{{"Nummer", "Nummer", TValueKind::Number},
                                              {"Naam", "Naam", TValueKind::Text},
                                              {"saldo", "saldo", TValueKind::Number},
                                              {"altijdtonen", "altijdtonen", TValueKind::Boolean}};
  return Copies;
}

// Used by both teontvangen and tebetalen; all three fields keep their names on both sides.
const std::vector<TFieldCopy>& MutationFieldCopies() {
  static const std::vector<TFieldCopy> Copies{{"Datum", "Datum", TValueKind::DateTime},
                                              {"Omschrijving", "Omschrijving", TValueKind::Text},
                                              {"Bedrag", "Bedrag", TValueKind::Number}};
  return Copies;
}

const std::vector<TFieldCopy>& BegrotingFieldCopies() {
  static const std::vector<TFieldCopy> Copies = MakeBegrotingFieldCopies();
  return Copies;
}

// Legacy jrnr is written to the destination's Jrnr; the other fields keep their names.
const std::vector<TFieldCopy>& JournaalFieldCopies() {
  static const std::vector<TFieldCopy> Copies{{"jrnr", "Jrnr", TValueKind::Number},
                                              {"Datum", "Datum", TValueKind::DateTime},
                                              {"Omschrijving", "Omschrijving", TValueKind::Text},
                                              {"vanrekening", "vanrekening", TValueKind::Number},
                                              {"naarrekening", "naarrekening", TValueKind::Number},
                                              {"bedrag", "bedrag", TValueKind::Number}};
  return Copies;
}

// Legacy datum is written to the destination's Datum, and Tijd is copied as text, not as a
// date-time.
const std::vector<TFieldCopy>& MailtjesFieldCopies() {
  static const std::vector<TFieldCopy> Copies{{"Mnaam", "Mnaam", TValueKind::Text},
                                              {"datum", "Datum", TValueKind::DateTime},
                                              {"Tijd", "Tijd", TValueKind::Text},
                                              {"Madres", "Madres", TValueKind::Text},
                                              {"Monderwerp", "Monderwerp", TValueKind::Text},
                                              {"Mmail", "Mmail", TValueKind::Text}};
  return Copies;
}

// Nummer is a double because AddExtraAccounts writes it with SetAsFloat.
const std::vector<TExtraAccount>& ExtraAccounts() {
  static const std::vector<TExtraAccount> Accounts{
      {106, "Bank 6"}, {107, "Bank 7"}, {108, "Bank 8"}, {109, "Bank 9"}};
  return Accounts;
}

// The steps run in this fixed order, each starting only after the one before has returned; an
// exception ends the run at the step that threw it.
void TransferTables(TDataModule1& Module, TTransferProgress& Progress) {
  TransferLeden(Module, Progress);
  TransferRekeningen(Module, Progress);

  Progress.SetStatusText("teontvangen.dbf naar reruvovi.vev");
  TransferTable(*Module.TeontNT, *Module.ontvangentabel, MutationFieldCopies(), TCloseOrder::DestFirst, Progress);

  // The begroting step shows no text of its own: the line still names teontvangen.
  TransferTable(*Module.BegrNT, *Module.begrotingtabel, BegrotingFieldCopies(), TCloseOrder::DestFirst, Progress);
  Progress.Wait(PauseAfterTable);

  Progress.SetStatusText("tebetalen.dbf naar reruvovi.vev");
  TransferTable(*Module.TebetNT, *Module.betalentabel, MutationFieldCopies(), TCloseOrder::LegacyFirst, Progress);
  Progress.Wait(PauseAfterTable);

  Progress.SetStatusText("journaal.dbf naar reruvovi.vev");
  TransferTable(*Module.JourNT, *Module.journaaltabel, JournaalFieldCopies(), TCloseOrder::LegacyFirst, Progress);
  Progress.Wait(PauseAfterTable);

  Progress.SetStatusText("mailtjes.dbf naar reruvovi.vev");
  // The last step takes no pause, so control returns to the caller as soon as mailtjes is closed.
  TransferTable(*Module.MailNT, *Module.mailtjestabel, MailtjesFieldCopies(), TCloseOrder::LegacyFirst, Progress);
}

}  // namespace vev
