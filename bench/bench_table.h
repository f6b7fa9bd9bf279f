// The table the table benchmarks share with their SQLite peer: T (ID INTEGER, NAME STRING(40), AMOUNT FLOAT), indexed on NAME.
#pragma once

#include <cstdint>

#include "engine/meta/def_lists.h"

namespace vev_bench {

inline void AddBenchField(vev::TVEVFieldDefs& Fields, const char* Name, vev::TDataType Type, int32_t Size) {
  vev::TVEVFieldDef& Field = Fields.InternalAddCreated();
  Field.SetName(Name);
  Field.SetDataType(Type, Size);
}

// The definitions of T: fields ID, NAME, AMOUNT and the index BY_NAME.
inline void DefineBenchTable(vev::TVEVFieldDefs& Fields, vev::TVEVIndexDefs& Indexes) {
  AddBenchField(Fields, "ID", vev::dtInteger, 0);
  AddBenchField(Fields, "NAME", vev::dtString, 40);
  AddBenchField(Fields, "AMOUNT", vev::dtFloat, 0);
  vev::TVEVIndexDef& Index = Indexes.InternalAddCreated();
  Index.SetName("BY_NAME");
  Index.SetColumnCount(1);
  Index.Columns[0].FieldName = "NAME";
}

}  // namespace vev_bench
