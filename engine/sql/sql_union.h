// TVEVSQLUnion: a query expression, SELECT blocks combined by UNION, EXCEPT (MINUS) and INTERSECT.
//
// INTERSECT binds more tightly than UNION and EXCEPT; operators of one level
// combine from the left. An ORDER BY after the last operand sorts the whole
// result (the rows of a single block before its TOP takes them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_cursor_command.h"

namespace vev {

class TVEVSQLSelect;

class TVEVSQLUnion : public TVEVSQLCursorCommand {
 public:
  // Statement: the processor's command, whose one block may have INTO;
  // false for a derived table, a subquery or a parenthesised operand.
  TVEVSQLUnion(TVEVLexer& Lexer, TVEVSQLQuery& Query, bool Statement = true);
  ~TVEVSQLUnion() override;

  // The whole command.
  void Parse() override;
  // From the current token up to the first one that cannot continue the
  // expression (a ")" that closes it, the end, ...).
  void ParseQueryExpression();
  // Writes the rows into the INTO table (and returns their number), or
  // makes the result cursor.
  int64_t Execute() override;
  // A query that reads its one table directly shows that table's rows.
  bool ResultIsLive() const override { return DirectResult; }
  std::unique_ptr<TVEVAO> BuildTree(TVEVSQLCursorCommand& Root) override;
  std::vector<std::string> ResultNames() const override;

 private:
  // An operand (a block or a parenthesised expression) or an operation on two terms.
  struct TTerm {
    std::unique_ptr<TVEVSQLSelect> Block;
    std::unique_ptr<TVEVSQLUnion> Nested;
    std::unique_ptr<TTerm> Left, Right;
    int32_t Kind = 0;
    bool All = false;
    bool Corresponding = false;
    std::vector<std::string> CorrespondingBy;
  };

  std::unique_ptr<TTerm> ParseUnionLevel();
  std::unique_ptr<TTerm> ParseIntersectLevel();
  std::unique_ptr<TTerm> ParseOperand();
  // The operator after the left term; false when none follows.
  bool ParseOperator(TTerm& Operation, bool IntersectLevel);
  static bool HasInto(const TTerm& Term);
  std::unique_ptr<TVEVAO> BuildTerm(TTerm& Term, TVEVSQLCursorCommand& Root);
  static std::vector<std::string> NamesOf(const TTerm& Term);
  TVEVSQLSelect* SingleBlock() const;

  const bool Statement;
  bool DirectResult = false;
  std::unique_ptr<TTerm> Expression;
  std::vector<TVEVSortItem> OrderBy;
};

}  // namespace vev
