/*
 * Keeps the running state of one aggregate over a group. Reset clears it; Accumulate evaluates the
 * argument for the current row, drops nulls and DISTINCT repeats, and passes the rest to Add,
 * which folds them into a count, a sum or a running minimum or maximum. GetResult turns that state
 * into the aggregate's result type. Sums stay in 64-bit integers until a non-integer value or an
 * overflow moves them to long double for the rest of the group.
 */
#include "engine/sql/aggregate_accumulator.h"

#include "engine/value/value_compare.h"

namespace vev {

// Orders the DISTINCT set; two values count as the same when neither compares less than the other.
bool TVEVAggregateAccumulator::TLess::operator()(const std::unique_ptr<TVEVVariant>& A,
                                                 const std::unique_ptr<TVEVVariant>& B) const {
  return A->Compare(*B, false, false, false) == cmpLess;
}

TVEVAggregateAccumulator::TVEVAggregateAccumulator(TVEVExprNodeAggregated& Node) : Node(Node) {
  // The argument type is checked once, at construction; COUNT(*) has no argument.
  if (Node.Argument()) Node.CheckArgumentType(Node.Argument()->ResultType());
  Reset();
}

void TVEVAggregateAccumulator::Reset() {
  Count = 0;
  IntegerSum = true;
  IntSum = 0;
  RealSum = 0;
  Extreme.Clear(bdtNone);
  Seen.clear();
}

void TVEVAggregateAccumulator::Accumulate() {
  if (Node.Operator == TExprOperator::opCountAll) {
    ++Count;
    return;
  }
  const TVEVVariant& Value = Node.Argument()->Evaluate(Context);
  if (Value.IsNull()) return;
  if (Node.Distinct) {
    auto Copy = std::make_unique<TVEVVariant>();
    Copy->Assign(Value, true);
    // The copy stays in Seen, so later equal values return here and are neither counted nor
    // summed.
    if (!Seen.insert(std::move(Copy)).second) return;
  }
  Add(Value);
}

void TVEVAggregateAccumulator::Add(const TVEVVariant& Value) {
  ++Count;
  switch (Node.Operator) {
    case TExprOperator::opSum:
    case TExprOperator::opAvg:
      if (IntegerSum && IsIntegerBaseType(Value.BaseType())) {
        int64_t Next = 0;
        // For example, IntSum = INT64_MAX - 1 plus 5 overflows. RealSum then starts from IntSum,
        // the 5 is added as long double, and every later value goes to RealSum.
        if (!__builtin_add_overflow(IntSum, Value.AsLargeInt(), &Next)) {
          IntSum = Next;
          return;
        }
      }
      if (IntegerSum) RealSum = static_cast<long double>(IntSum);
      IntegerSum = false;
      RealSum += IsIntegerBaseType(Value.BaseType()) ? static_cast<long double>(Value.AsLargeInt()) : Value.AsExtended();
      return;
    case TExprOperator::opMin:
    case TExprOperator::opMax: {
      if (Extreme.IsNull()) {
        Extreme.Assign(Value, true);
        return;
      }
      // Uses the same comparison flags as the DISTINCT set.
      const int32_t Result = Value.Compare(Extreme, false, false, false);
      if ((Node.Operator == TExprOperator::opMin && Result == cmpLess) ||
          (Node.Operator == TExprOperator::opMax && Result == cmpGreater))
        Extreme.Assign(Value, true);
      return;
    }
    default: return;
  }
}

void TVEVAggregateAccumulator::GetResult(TVEVVariant& Value) const {
  const TBaseDataType Type = Node.ResultType();
  Value.Clear(Type);
  switch (Node.Operator) {
    case TExprOperator::opCount:
    case TExprOperator::opCountAll: Value.SetAsLargeInt(Count); return;
    case TExprOperator::opAvg:
      // With no non-null values the result stays null. Values 1 and 2 give 3 / 2 = 1.5.
      if (Count == 0) return;
      Value.SetAsFloat(static_cast<double>((IntegerSum ? static_cast<long double>(IntSum) : RealSum) / Count));
      return;
    case TExprOperator::opSum: {
      if (Count == 0) return;
      TVEVVariant Sum;
      if (IntegerSum)
        Sum.SetAsLargeInt(IntSum);
      else
        Sum.SetAsExtended(RealSum);
      // A sum the argument's type cannot hold raises the conversion's error.
      Sum.ConvertTo(Type);
      Value.Assign(Sum, true);
      return;
    }
    default:
      // MIN and MAX: null when no value was seen.
      if (!Extreme.IsNull()) Value.Assign(Extreme, true);
      return;
  }
}

}  // namespace vev
