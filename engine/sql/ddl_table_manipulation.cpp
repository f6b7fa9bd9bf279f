// Reading column definitions: name, type with its size or auto-increment settings, and options.
#include "engine/sql/ddl_table_manipulation.h"

#include <limits>

#include "engine/base/compression.h"
#include "engine/base/vev_exception.h"
#include "engine/expr/expr_errors.h"
#include "engine/expr/sql_names.h"
#include "engine/meta/default_expression.h"
#include "engine/sql/sql_errors.h"

namespace vev {

namespace {

// Both messages take the offending token's text, line and column, which RaiseAtCurrent or
// RaiseAtToken fill in.
constexpr std::string_view DecimalExpected = "Decimal constant expected, but '%s' found at line %d, column %d";
constexpr std::string_view IntegerExpected = "Integer expected, but '%s' found at line %d, column %d";
// Larger sizes would overflow the record layout's widths.
constexpr int64_t MaxDeclaredSize = 1 << 24;

// Accepts only the reserved-word forms; ParseDefault also accepts a quoted string holding such a
// word, through IsCurrentTimeWord.
bool IsCurrentTimeWordToken(const TToken& Token) {
  if (Token.TokenType != tktReservedWord) return false;
  switch (Token.ReservedWord) {
    case RW("NOW"):
    case RW("CURRENT_TIMESTAMP"):
    case RW("CURRENT_TIME"):
    case RW("CURRENT_DATE"):
    case RW("SYSDATE"):
      return true;
    default:
      return false;
  }
}

}  // namespace

// False means no alias is read, so a name after the table is left for the statement's own grammar.
void TVEVDDLTableManipulation::ParseTable() { ParseTableReference(TableRef, false); }

void TVEVDDLTableManipulation::ParseColumnDefinition(TSQLFieldDef& Def, bool AllowIfNotExists) {
  // IF is taken as IF NOT EXISTS only when all three words come in a row, so a column named IF
  // still parses when AllowIfNotExists is set.
  if (AllowIfNotExists && IsWord(RW("IF")) && IsWord(RW("NOT"), 1) && IsWord(RW("EXISTS"), 2)) {
    Skip();
    Skip();
    Skip();
    Def.IfNotExists = true;
  }
  Def.Name = ParseName(SQLError::ColumnNameExpected, "Field name expected, but '%s' found at line %d, column %d");
  // The type must follow the name directly; options may then come in any order.
  ParseColumnType(Def);
  ParseColumnOptions(Def);
}

void TVEVDDLTableManipulation::ParseColumnType(TSQLFieldDef& Def) {
  const TToken& Token = Current();
  // The type may be a plain word or a reserved word; DataTypeOfSQLName maps its text, and dtNone
  // means the name is unknown.
  if (AtEnd() || (Token.TokenType != tktString && Token.TokenType != tktReservedWord))
    RaiseAtCurrent(SQLError::DDLFieldTypeExpected, "Field type expected, but '%s' found at line %d, column %d");
  Def.DataType = DataTypeOfSQLName(Token.Text);
  if (Def.DataType == dtNone)
    RaiseAtCurrent(SQLError::UnknownFieldType, "Unknown field type '%s' at line %d, column %d");
  // TypeName keeps the written name, passed through UpperSQLName, next to the mapped DataType.
  Def.TypeName = UpperSQLName(Token.Text);
  Skip();
  // A sized type requires a parenthesised size, and an auto-increment type takes an optional
  // settings list. Any other type takes neither, so a '(' after it stops the options loop and is
  // left for the caller.
  if (TypeNeedsSize(Def.DataType))
    ParseTypeSize(Def);
  else if (IsAutoIncDataType(Def.DataType) && IsType(tktLeftParenthesis))
    ParseAutoincSettings(Def);
}

void TVEVDDLTableManipulation::ParseTypeSize(TSQLFieldDef& Def) {
  if (!IsType(tktLeftParenthesis))
    RaiseAtCurrent(SQLError::SizeOpenExpected, "'(' symbol expected, but '%s' found at line %d, column %d");
  Skip();
  // The token is copied first, so that an out-of-range size can be reported at the number's
  // position after ParseInteger has moved past it.
  const TToken Token = Current();
  const int64_t Size = ParseInteger(SQLError::SizeExpected, DecimalExpected);
  // Sizes from 1 to MaxDeclaredSize (16777216) pass, so the cast to int32_t keeps them; 0,
  // negatives or 20000000 raise SizeExpected.
  if (Size <= 0 || Size > MaxDeclaredSize) RaiseAtToken(SQLError::SizeExpected, DecimalExpected, Token);
  Def.Size = static_cast<int32_t>(Size);
  ExpectSymbol(")");
}

// Entered at '('. Each item is either a type name that replaces the column's DataType or one
// setting, and TakeComma is applied after each; e.g. (INCREMENT 2 STARTVALUE -5) sets an increment
// of 2 and an initial value of -5.
void TVEVDDLTableManipulation::ParseAutoincSettings(TSQLFieldDef& Def) {
  Skip();
  while (!IsType(tktRightParenthesis)) {
    const TToken& Token = Current();
    const TDataType Named = AtEnd() ? dtNone : DataTypeOfSQLName(Token.Text);
    // A token naming a data type switches the column to that type's auto-increment form; a type
    // without one raises UnsupportedAutoincType.
    if (Named != dtNone && (Token.TokenType == tktString || Token.TokenType == tktReservedWord)) {
      Def.DataType = AutoincTypeFor(Named);
      if (Def.DataType == dtNone)
        throw EVEVException(SQLError::UnsupportedAutoincType,
                            "Unsupported Autoinc DataType (%s) found at line %d, column %d",
                            {Token.Text, Token.Line, Token.Column});
      Skip();
    } else if (!ParseAutoincSetting(Def)) {
      ExpectListEnd();
      return;
    }
    TakeComma();
  }
  // Skips the ')' that ended the loop.
  Skip();
}

// Each branch consumes its keyword and, where the setting takes one, a signed integer; when a
// setting is repeated, the last one wins.
bool TVEVDDLTableManipulation::ParseAutoincSetting(TSQLFieldDef& Def) {
  const int32_t Code = SQLError::AutoincValueExpected;
  if (TakeWord(RW("INCREMENT"))) {
    Def.AutoincIncrement = ParseSignedInteger(Code, IntegerExpected);
  } else if (TakeWord(RW("INITIALVALUE")) || TakeWord(RW("STARTVALUE"))) {
    Def.AutoincInitialValue = ParseSignedInteger(Code, IntegerExpected);
  } else if (TakeWord(RW("MINVALUE"))) {
    Def.AutoincMinValue = ParseSignedInteger(Code, IntegerExpected);
  } else if (TakeWord(RW("NOMINVALUE"))) {
    // NOMINVALUE sets the minimum to 0, while NOMAXVALUE below sets the largest int64.
    Def.AutoincMinValue = 0;
  } else if (TakeWord(RW("MAXVALUE"))) {
    Def.AutoincMaxValue = ParseSignedInteger(Code, IntegerExpected);
  } else if (TakeWord(RW("NOMAXVALUE"))) {
    Def.AutoincMaxValue = std::numeric_limits<int64_t>::max();
  } else if (TakeWord(RW("CYCLED"))) {
    Def.AutoincCycled = true;
  } else if (TakeWord(RW("NOCYCLED"))) {
    Def.AutoincCycled = false;
  } else {
    return false;
  }
  return true;
}

// Options repeat until the statement ends or a token that is no option appears, which is left
// unconsumed; a later NULL or NOT NULL overrides an earlier one.
void TVEVDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& Def) {
  while (!AtEnd()) {
    if (TakeWord(RW("NOT"))) {
      if (!TakeWord(RW("NULL")))
        RaiseAtCurrent(SQLError::NullExpected, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d");
      Def.NotNull = true;
    } else if (TakeWord(RW("NULL"))) {
      Def.NotNull = false;
    } else if (IsWord(RW("DEFAULT"))) {
      ParseDefault(Def);
    } else if (TakeWord(RW("PRIMARY"))) {
      ExpectWord(RW("KEY"));
      Def.PrimaryKey = true;
    } else if (TakeWord(RW("UNIQUE"))) {
      Def.Unique = true;
    } else if (IsWord(RW("BLOBBLOCKSIZE")) || IsWord(RW("BLOBCOMPRESSIONMODE")) ||
               IsWord(RW("BLOBCOMPRESSIONALGORITHM"))) {
      ParseBlobSetting(Def);
    } else if (!ParseAutoincSetting(Def)) {
      return;
    }
  }
}

void TVEVDDLTableManipulation::ParseDefault(TSQLFieldDef& Def) {
  if (Def.HasDefault)
    throw EVEVException(SQLError::DefaultTwice, "default value for column '%s' declared twice", {Def.Name});
  Skip();
  Def.HasDefault = true;
  TVEVVariant& Value = Def.DefaultValue.Value;
  const TToken Token = Current();
  if (IsCurrentTimeWordToken(Token) ||
      (Token.TokenType == tktQuotedString && IsCurrentTimeWord(Token.Text))) {
    // Kept as the word, so that each inserted row gets the time of its insert.
    Value.Clear(bdtNone);
    Value.SetAsString(UpperSQLName(Token.Text));
    Skip();
    // Only the reserved-word form may carry an empty () after it, as in CURRENT_TIMESTAMP(); the
    // parentheses are skipped and not stored.
    if (Token.TokenType == tktReservedWord && IsType(tktLeftParenthesis) && IsType(tktRightParenthesis, 1)) {
      Skip();
      Skip();
    }
  } else if (TakeWord(RW("NULL"))) {
    // DEFAULT NULL still counts as a declared default, since HasDefault is already set, with a
    // null value.
    Value.Clear(bdtNone);
  } else {
    // A constant expression, evaluated once now; a column in it is not found.
    std::unique_ptr<TVEVExpression> Expression = ParseValue();
    // Bound to no row source and evaluated at once; the result becomes the stored default value.
    Expression->Bind(nullptr);
    Value.Assign(Expression->Evaluate(), true);
  }
}

// ParseColumnOptions has already seen one of the three words, so in the last branch ExpectWord
// only consumes it.
void TVEVDDLTableManipulation::ParseBlobSetting(TSQLFieldDef& Def) {
  const int32_t Code = SQLError::BlobSettingExpected;
  if (TakeWord(RW("BLOBBLOCKSIZE"))) {
    const TToken Token = Current();
    const int64_t Size = ParseInteger(Code, DecimalExpected);
    // The block size must lie in 1..2147483647, so the cast to int32_t keeps it.
    if (Size <= 0 || Size > std::numeric_limits<int32_t>::max()) RaiseAtToken(Code, DecimalExpected, Token);
    Def.BlobBlockSize = static_cast<int32_t>(Size);
  } else if (TakeWord(RW("BLOBCOMPRESSIONMODE"))) {
    const TToken Token = Current();
    const int64_t Mode = ParseInteger(Code, DecimalExpected);
    // The mode must be 0 to 9; a value such as 10 raises BlobSettingExpected at the number.
    if (Mode < 0 || Mode > 9) RaiseAtToken(Code, DecimalExpected, Token);
    Def.BlobCompressionMode = static_cast<uint8_t>(Mode);
  } else {
    ExpectWord(RW("BLOBCOMPRESSIONALGORITHM"));
    // An unknown name means no compression.
    const std::string Name =
        ParseName(Code, "Compression algorithm name expected, but '%s' found at line %d, column %d");
    Def.BlobCompressionAlgorithm = CompressionAlgorithmFromName(Name);
  }
}

// A single leading - or + symbol is consumed, so '- 5' yields -5; ParseInteger then rejects
// anything but an integer literal or an integer parameter.
int64_t TVEVDDLTableManipulation::ParseSignedInteger(int32_t Code, std::string_view Format) {
  const bool Negative = IsSymbol("-");
  if (Negative || IsSymbol("+")) Skip();
  const int64_t Value = ParseInteger(Code, Format);
  return Negative ? -Value : Value;
}

}  // namespace vev
