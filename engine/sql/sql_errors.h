// The native error codes of the SQL statement processor.
//
// Where one message is raised from several places, the codes go in pairs or
// triples, one per raise site, so that a code still tells where it came from.
#pragma once

#include <cstdint>

namespace vev::SQLError {

constexpr int32_t NotApplicableCondition = 30144;  // "Search condition is not applicable"
constexpr int32_t BlankCommand = 30145;            // "Blank SQL command" (no command at all)
constexpr int32_t BlankCommandToken = 30146;       // "Blank SQL command" (a command without tokens)
constexpr int32_t ObjectTypeAfterCreate = 30147;   // "Object type keyword expected, but ..."
constexpr int32_t EndAfterCreate = 30148;          // "Unexpected end of SQL command ..."
constexpr int32_t ObjectTypeAfterDrop = 30149;
constexpr int32_t EndAfterDrop = 30150;
constexpr int32_t ObjectTypeAfterAlter = 30151;
constexpr int32_t EndAfterAlter = 30152;
constexpr int32_t SQLTokenExpected = 30153;        // "SQL token expected, but ..." (a word)
constexpr int32_t SQLTokenExpectedOther = 30154;   // the same for any other token
constexpr int32_t TopCountExpected = 30158;        // "Integer expected, but ..." (TOP count)
constexpr int32_t TopStartExpected = 30159;        // "Integer expected, but ..." (TOP start)
constexpr int32_t UnknownFieldType = 30232;        // "Unknown field type '%s' at line %d, column %d"
constexpr int32_t DefaultTwice = 30299;            // "default value for column '%s' declared twice"
constexpr int32_t EndAfterRename = 30353;          // "Unexpected end of SQL command ..." (RENAME, TRUNCATE, START ...)
constexpr int32_t NullExpected = 2011;             // "'NULL' expected (for NOT NULL), but ..."
constexpr int32_t HavingNotApplicable = 20244;     // "'Having' condition is not applicable"
constexpr int32_t FieldValueCount = 20259;         // "Number of field names does not equal ..."
constexpr int32_t EndExpected = 20260;             // "End of SQL command expected, but ..."

// Codes chosen here (the messages name no code of their own):
constexpr int32_t TableNameExpected = 30160;       // "Table name expected, but ..."
constexpr int32_t QuotedPasswordExpected = 30161;  // "Quoted password expected (for PASSWORD ...)"
constexpr int32_t ClosedDatabase = 30162;         // a statement on a database that is not connected
// 30163 to 30199: query expressions (SELECT, UNION, subqueries, INTO).
constexpr int32_t OrderByColumnNotFound = 30163;   // "Column '%s' from ORDER BY clause not found"
constexpr int32_t FieldListExpected = 30164;       // "Field list expected, but ..."
constexpr int32_t SelectExpressionExpected = 30165;  // "Expression expected, but ..." (select list)
constexpr int32_t PseudonymExpected = 30166;       // "Field pseudonym expected, but ..."
constexpr int32_t FromUnexpectedToken = 30167;     // "Unexpected token '%s' found at line %d, column %d"
constexpr int32_t SortItemExpected = 30168;  // an ORDER BY item that is neither a column nor a position
constexpr int32_t JoinOnNotApplicable = 30169;     // "ON condition for JOIN is not applicable"
constexpr int32_t IntoInUnion = 30170;             // "UNION subselect cannot contain INTO caluse. ..."
constexpr int32_t IntoCopyFailed = 30171;          // "Error importing table. Cannot copy data due to error: %s\r\n"
constexpr int32_t IntoTableLocked = 30172;         // "Table is locked"
constexpr int32_t IntoTableExists = 30173;         // "Cannot create table. Table '%s' already exists"
constexpr int32_t NameListExpected = 30174;        // "Field name expected, but ..." (USING, GROUP BY)
// Table and index definitions (CREATE, DROP, TRUNCATE, ALTER, RENAME; 30200 to 30231).
constexpr int32_t DDLFieldTypeExpected = 30200;    // "Field type expected, but ..."
constexpr int32_t SizeOpenExpected = 30201;        // "'(' symbol expected, but ..." (the size of a type)
constexpr int32_t SizeExpected = 30202;            // "Decimal constant expected, but ..." (the size of a type)
constexpr int32_t UnsupportedAutoincType = 30203;  // "Unsupported Autoinc DataType (%s) found at line %d, column %d"
constexpr int32_t IndexKeywordExpected = 30204;    // "'INDEX' keyword expected, but ..."
constexpr int32_t IndexNameExpected = 30205;       // "index name expected, but ..."
constexpr int32_t TableAlreadyExists = 30206;      // "Cannot create table. Table '%s' already exists"
constexpr int32_t CreateTableFailed = 30207;       // "Error creating table: '%s'"
constexpr int32_t DropTableFailed = 30208;         // "Error dropping table: '%s'"
constexpr int32_t TruncateTableFailed = 30209;     // "Error truncating table: '%s'"
constexpr int32_t AlterActionExpected = 30210;     // "ADD, DROP or MODIFY keyword expected, but ..."
constexpr int32_t RenameColumnNotImplemented = 30211;  // "Not implemented yet"
constexpr int32_t FieldAlreadyExists = 30212;      // "Field by name '%s' already exists"
constexpr int32_t AlterFieldNotFound = 30213;      // "Field '%s' not found" (ALTER TABLE)
constexpr int32_t RestructureFailed = 30214;       // "Restructure table error: '%s'"
constexpr int32_t AlterTableFailed = 30215;        // "Error altering table: '%s'"
constexpr int32_t OnKeywordExpected = 30216;       // "'ON' keyword expected, but ..."
constexpr int32_t IndexFieldExpected = 30217;      // "Field name expected, but ..." (an index's columns)
constexpr int32_t ColumnNameExpected = 30218;      // "Field name expected, but ..." (a column definition)
constexpr int32_t ElementEndExpected = 30219;      // "')' or ',' symbol expected, but ..."
constexpr int32_t DDLInTransaction = 30220;        // "Cannot perform '%s' operation on a database in transaction"
constexpr int32_t BlobCompressionMode = 30221;     // "Invalid BlobCompressionMode (must be in 1..9 range) ..."
constexpr int32_t PrimaryKeyTwice = 30222;         // "Table '%s' cannot have more than one primary key"
constexpr int32_t BlobSettingExpected = 30223;     // "Decimal constant expected, but ..." (BLOB settings)
constexpr int32_t AutoincValueExpected = 30224;    // "Integer expected, but ..." (auto-increment settings)
constexpr int32_t KeyFieldNotFound = 30225;        // "Field '%s' not found" (a key of CREATE TABLE)
constexpr int32_t ColumnNameExpectedAlter = 30226; // "Field name expected, but ..." (ALTER TABLE DROP)
constexpr int32_t DefaultTooLong = 30227;          // "Default value of column '%s' is longer than its size"
constexpr int32_t IndexFieldNotFound = 30228;      // "Field '%s' not found" (CREATE INDEX)
constexpr int32_t IndexTwice = 30229;              // "Cannot create index '%s'. Index already exists"
constexpr int32_t DuplicateKeys = 30230;           // "Cannot create unique index '%s'. Table '%s' holds ..."
// 30200 to 30231 and 30233 to 30285: DML, DDL and transactions.

// INSERT, UPDATE and DELETE: 30251 to 30285.
constexpr int32_t InsertFieldNameExpected = 30251;  // "Field name expected, but ..." (INSERT column list)
constexpr int32_t SetFieldNameExpected = 30252;     // the same for UPDATE ... SET
constexpr int32_t ColumnListSeparator = 30253;      // "')' or ',' symbol expected, but ..." (column list)
constexpr int32_t ValueListSeparator = 30254;       // the same in a VALUES row
constexpr int32_t ValuesParenthesis = 30255;        // "'(' symbol expected, but ..." after VALUES
constexpr int32_t ValueParseError = 30256;          // "Error parsing parameter '%s' at line %d, column %d"
constexpr int32_t ParameterUndefined = 30257;       // "Parameter Value undefined (FieldName='%s', Type='%s')"
constexpr int32_t DMLFieldNotFound = 30258;         // "Field '%s' not found" (a column the changed table lacks)
constexpr int32_t DMLTableNotOpen = 30259;          // the changed table has no cursor
constexpr int32_t InsertQueryNoResult = 30260;      // the query of INSERT ... SELECT gave no result set
constexpr int32_t InsertQueryCopy = 30261;          // a query row that cannot be kept for the insert

}  // namespace vev::SQLError
