// Copying the seven legacy tables of an administration into the new edition's database file.
//
// Table by table, each destination table is emptied and then filled with one
// new record per legacy record, field by field, each looked up by name on
// both sides. Every record is posted on its own, outside any transaction.
// The steps, with the status text each shows and the pause after it:
//
//   table        status text                            gauge maximum       pause
//   leden        "leden.dbf naar reruvovi.vev"          leden records       1000 ms
//   rekeningen   "rekeningen.dbf naar rekeningen.vev"   (kept from leden)   1000 ms
//   teontvangen  "teontvangen.dbf naar reruvovi.vev"    its records         -
//   begroting    (keeps the text of teontvangen)        its records         1000 ms
//   tebetalen    "tebetalen.dbf naar reruvovi.vev"      its records         1000 ms
//   journaal     "journaal.dbf naar reruvovi.vev"       its records         1000 ms
//   mailtjes     "mailtjes.dbf naar reruvovi.vev"       its records         -
//
// The gauge position counts the records copied in the step. After the legacy
// accounts, the accounts 106 to 109 ("Bank 6" ... "Bank 9") are added, also
// when the old administration had an account of that number.
//
// Nothing here catches an error: a failing step leaves its tables open and
// partly filled, the tables of the finished steps filled and the later ones
// untouched. Running again empties and refills every table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/data_module1.h"
#include "app/transfer_progress.h"

namespace vev {

// How a value is read from the legacy field and written to the destination
// field. A legacy field without a value reads as "", 0, false or 0.0
// (30 December 1899) and is written as that value. A memo is text: its whole
// content goes through the destination's BLOB stream.
enum class TValueKind { Text, Number, Boolean, DateTime };

struct TFieldCopy {
  std::string LegacyField;
  std::string DestField;
  TValueKind Kind;
};

// The fields each table copies, in the order they are copied.
const std::vector<TFieldCopy>& LedenFieldCopies();
const std::vector<TFieldCopy>& RekeningenFieldCopies();
const std::vector<TFieldCopy>& MutationFieldCopies();  // teontvangen and tebetalen
const std::vector<TFieldCopy>& BegrotingFieldCopies();
const std::vector<TFieldCopy>& JournaalFieldCopies();
const std::vector<TFieldCopy>& MailtjesFieldCopies();

// The accounts every transferred administration gets besides its own.
struct TExtraAccount {
  double Nummer;
  const char* Naam;
};
const std::vector<TExtraAccount>& ExtraAccounts();

// Runs the table steps above with the components of DataModule1, whose
// Database1 must be connected to the destination file, reporting to Progress.
// The legacy tables may be open or closed; all fourteen are closed after a
// run that completes.
void TransferTables(TDataModule1& DataModule1, TTransferProgress& Progress);

}  // namespace vev
