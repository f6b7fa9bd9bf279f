// TVEVDDLTableManipulation: the table a table statement names, and the column definitions it declares.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/sql/ddl_command.h"
#include "engine/sql/sql_field_def.h"
#include "engine/sql/sql_table_reference.h"

namespace vev {

class TVEVDDLTableManipulation : public TVEVDDLCommand {
 public:
  using TVEVDDLCommand::TVEVDDLCommand;

  const TVEVTableReference& Table() const { return TableRef; }
  const TSQLFieldDefs& FieldDefs() const { return Fields; }

 protected:
  // The table reference without an alias.
  void ParseTable();
  // name type [options]; [IF NOT EXISTS] before the name when AllowIfNotExists.
  void ParseColumnDefinition(TSQLFieldDef& Def, bool AllowIfNotExists);

  TVEVTableReference TableRef;
  TSQLFieldDefs Fields;

 private:
  void ParseColumnType(TSQLFieldDef& Def);
  // "(" size ")" of a text or byte type.
  void ParseTypeSize(TSQLFieldDef& Def);
  // "(" [integer type] [setting] ... ")" after an auto-increment type.
  void ParseAutoincSettings(TSQLFieldDef& Def);
  // One auto-increment setting at the current token; false when there is none.
  bool ParseAutoincSetting(TSQLFieldDef& Def);
  void ParseColumnOptions(TSQLFieldDef& Def);
  void ParseDefault(TSQLFieldDef& Def);
  void ParseBlobSetting(TSQLFieldDef& Def);
  // An integer constant with an optional sign.
  int64_t ParseSignedInteger(int32_t Code, std::string_view Format);
};

}  // namespace vev
