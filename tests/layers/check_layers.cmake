# Fails when an engine file includes a header of a higher layer.
#
# The engine's folders are its layers, bottom-up in LAYERS below: a file may
# include from its own folder and from the folders before it. The engine never
# includes app/ or tools/. The few includes that must reach up are listed in
# BACK_EDGES, one "from-file -> included-header" each with its reason; an
# entry that no longer matches an include is reported too, so the list stays true.
#
# Run: cmake -DROOT=<source dir> -P check_layers.cmake

cmake_minimum_required(VERSION 3.25)

set(LAYERS base value meta expr page index table memory disk session components sql)

set(BACK_EDGES
  # A key is cut from the record buffer, whose layout (null bitmap, field
  # offsets) the table layer defines.
  "engine/index/record_key_ref.cpp -> engine/table/record_layout.h"
  # A record index reads records through the table's record manager when cut
  # keys tie, and hands records to the navigation requests it defines.
  "engine/index/btree_record_index.h -> engine/table/record_manager.h"
  # Temporary indexes belong to the session that made them; pages are changed
  # in that session's name.
  "engine/index/btree_record_index.cpp -> engine/table/base_session.h"
  "engine/index/btree_index_manager.cpp -> engine/table/base_session.h"
  # Distinct and filtered walks mark records in the table's record bitmap.
  "engine/index/btree_record_index.cpp -> engine/table/record_bitmap.h"
  # The query component is the dataset over SQL text: it hands the text to the
  # statement processor, whose statements in turn work through the database
  # and table components beside it.
  "engine/components/vev_query.h -> engine/sql/sql_processor.h"
  "engine/components/vev_query.h -> engine/sql/sql_query.h"
  "engine/components/vev_query.cpp -> engine/sql/sql_processor.h"
)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

function(layer_rank folder out)
  list(FIND LAYERS "${folder}" rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

set(violations "")
set(used_edges "")
file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/engine/*.h" "${ROOT}/engine/*.cpp")
foreach(file IN LISTS files)
  string(REGEX MATCH "^engine/([^/]+)/" _ "${file}")
  set(from_folder "${CMAKE_MATCH_1}")
  if(from_folder STREQUAL "")
    continue()  # engine/version.h and other top-level headers belong to no layer
  endif()
  layer_rank("${from_folder}" from_rank)
  if(from_rank EQUAL -1)
    list(APPEND violations "${file}: folder '${from_folder}' is not a layer")
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
    set(header "${CMAKE_MATCH_1}")
    if(header MATCHES "^(app|tools)/")
      list(APPEND violations "${file}: includes ${header}; the engine never includes app/ or tools/")
      continue()
    endif()
    if(NOT header MATCHES "^engine/([^/]+)/")
      continue()
    endif()
    layer_rank("${CMAKE_MATCH_1}" to_rank)
    if(to_rank LESS_EQUAL from_rank)
      continue()
    endif()
    set(edge "${file} -> ${header}")
    if(edge IN_LIST BACK_EDGES)
      list(APPEND used_edges "${edge}")
    else()
      list(APPEND violations "${file}: includes ${header} of a higher layer")
    endif()
  endforeach()
endforeach()

foreach(edge IN LISTS BACK_EDGES)
  if(NOT edge IN_LIST used_edges)
    list(APPEND violations "listed back-edge no longer exists: ${edge}")
  endif()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Layer violations:\n  ${text}")
endif()
list(LENGTH files file_count)
message(STATUS "Layers hold: ${file_count} engine files, every include points down or is a listed back-edge")
