// Fuzz target: arbitrary text through the SQL lexer, the expression parser and evaluation over a small row.
//
// Nothing may crash, and every parse error placed at a token must say where:
// a message without "at line" is allowed only for the few errors that belong
// to no single token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/base/converts.h"
#include "engine/base/vev_exception.h"
#include "engine/expr/expr_sources.h"
#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "engine/expr/sql_params.h"

namespace {

using namespace vev;

// Two columns, N (INTEGER 7) and NAME (STRING), of table T.
class TFuzzRow : public TVEVRowSource {
 public:
  TFuzzRow() {
    Number.SetAsInteger(7);
    Name.SetAsString("Jansen");
  }
  int32_t ColumnCount() const override { return 2; }
  std::string_view ColumnName(int32_t Column) const override { return Column == 0 ? "N" : "NAME"; }
  std::string_view ColumnQualifier(int32_t) const override { return "T"; }
  TBaseDataType ColumnType(int32_t Column) const override { return Column == 0 ? bdtInteger : bdtString; }
  void GetColumnValue(int32_t Column, TVEVVariant& Value) override { Value.Assign(Column == 0 ? Number : Name, false); }

 private:
  TVEVVariant Number{bdtInteger}, Name{bdtString};
};

bool Placed(std::string_view Message) {
  if (Message.find(" at line ") != std::string_view::npos) return true;
  for (std::string_view Free : {"Blank SQL command", "Value for parameter", "List index out of bounds",
                                "Unsupported data type"})
    if (Message.starts_with(Free)) return true;
  return false;
}

void ParseAndEvaluate(TVEVLexer& Lexer, bool Condition) {
  Lexer.SetTokenIndex(0);
  TVEVExpression Expression;
  try {
    if (Condition) {
      Expression.ParseCondition(nullptr, Lexer);
    } else {
      Expression.ParseValue(nullptr, Lexer);
    }
  } catch (const EVEVException& Error) {
    if (!Placed(Error.GetMessage())) {
      std::fprintf(stderr, "parse error without a place: %s\n", Error.what());
      std::abort();
    }
    return;
  }
  TFuzzRow Row;
  try {
    Expression.Bind(&Row);
    Expression.Evaluate();
    Expression.Truth();
  } catch (const EVEVException&) {
  } catch (const EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  TVEVSQLParams Params;
  Params.Add().SetAsInteger(3);
  Params.Add().SetAsString("Jan%");
  Params.Items(1).Name = "p";
  try {
    TVEVLexer Lexer(Text, false, &Params);
    while (Lexer.NextCommand()) {
      ParseAndEvaluate(Lexer, true);
      ParseAndEvaluate(Lexer, false);
    }
  } catch (const EVEVException& Error) {
    if (!Placed(Error.GetMessage())) {
      std::fprintf(stderr, "lexer error without a place: %s\n", Error.what());
      std::abort();
    }
  }
  return 0;
}
