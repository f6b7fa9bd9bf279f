// Native error codes of the legacy table source (dBase reader, legacy tables, alias store, paths).
//
// The legacy side raises EVEVException like the engine, in a range of its own
// (40xxx) so that a message tells at once which side failed.
#pragma once

#include <cstdint>

namespace vev::legacy_error {

constexpr int32_t FileAccess = 40001;         // a file cannot be opened or read
constexpr int32_t Truncated = 40002;          // a file ends inside a structure
constexpr int32_t UnsupportedVersion = 40003; // not a dBase III, IV or level 7 table
constexpr int32_t BadHeader = 40004;          // header lengths disagree with each other or the file
constexpr int32_t BadField = 40005;           // a field descriptor that cannot be read
constexpr int32_t BadValue = 40006;           // a stored value that is not what its type allows
constexpr int32_t MemoMissing = 40007;        // a table with memo fields lacks its .dbt file
constexpr int32_t BadMemo = 40008;            // a memo file or memo block that cannot be read
constexpr int32_t TableNotFound = 40010;      // no such table file in the alias path
constexpr int32_t DeclaredFieldMissing = 40011;
constexpr int32_t DeclaredFieldType = 40012;  // the column cannot give the declared type
constexpr int32_t FieldNotFound = 40013;      // field by name of a name the component lacks
constexpr int32_t FieldReadKind = 40014;      // a field read as a kind it cannot give
constexpr int32_t TableState = 40015;         // an operation that needs an open table or a record
constexpr int32_t IndexNotFound = 40016;
constexpr int32_t AliasUnknown = 40020;
constexpr int32_t AliasExists = 40021;
constexpr int32_t AliasStoreUnreadable = 40022;
constexpr int32_t AliasStoreUnwritable = 40023;
constexpr int32_t AliasWithoutPath = 40024;
constexpr int32_t BadAliasText = 40025;       // a name or value the store cannot hold
constexpr int32_t BadWindowsPath = 40030;
constexpr int32_t BadCodePage = 40031;
constexpr int32_t ValueDoesNotFit = 40040;    // a dBase value that its engine field cannot hold
constexpr int32_t ImportTableExists = 40041;  // an import into a table name in use
constexpr int32_t ImportRecordRefused = 40042; // the engine refused a record of an import
constexpr int32_t BadWriterField = 40050;     // a field the dBase writer cannot write
constexpr int32_t BadWriterValue = 40051;     // a value that does not fit its dBase field
constexpr int32_t WriteFailed = 40052;        // a dBase or memo file that cannot be written

}  // namespace vev::legacy_error
