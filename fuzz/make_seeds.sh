#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.
#   make_seeds.sh BUILD FUZZ_BUILD
# BUILD holds the vev tool (tools/vev), FUZZ_BUILD the fuzz targets (fuzz/*):
# the database seeds are made by them. The seeds stay small on purpose: each
# is a starting point for the fuzzer, not a test of its own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: make_seeds.sh BUILD FUZZ_BUILD}"
fuzz_build="${2:?usage: make_seeds.sh BUILD FUZZ_BUILD}"
corpus="$root/fuzz/corpus"
fixtures="$root/tests/fixtures/dbase"

fresh() {
  rm -rf "${corpus:?}/$1"
  mkdir -p "$corpus/$1"
  echo "$corpus/$1"
}

# Decompression targets: mode byte, expected size (u16), seed (u16), body
# (fuzz_input.h). Mode bit 0 compresses the body first; bits 5-6 flip bits.
text='Leden, rekeningen en journaal van de vereniging; leden leden leden 0123456789'
for target in zlib_decompress_fuzz bzip_decompress_fuzz ppm_decompress_fuzz; do
  dir="$(fresh "$target")"
  printf '\x01\x00\x01\x05\x00%s' "$text" >"$dir/round_trip"
  printf '\x2b\x00\x01\x09\x00%s' "$text" >"$dir/one_flipped_bit"
  printf '\x00\x80\x00\x00\x00%s' "$text" >"$dir/plain_bytes"
done
printf '\x00\x10\x00\x00\x00\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15' \
  >"$corpus/zlib_decompress_fuzz/zlib_stream"

dir="$(fresh code_page_fuzz)"
printf 'Vereniging Quil+ %s' "$text" >"$dir/ascii"
printf '\x80\x81\x82\x8a\x9a\xa0\xc4\xd6\xdc\xe4\xe9\xeb\xef\xf6\xfc\xff' >"$dir/high_bytes"

dir="$(fresh sql_expression_fuzz)"
printf "(NAME LIKE 'Jan%%' OR T.N = :p) AND N BETWEEN 1 AND 500; SELECT ?" >"$dir/condition"
printf "CASE WHEN N > 5 THEN ROUND(N / 3.0, 2, HALFUP) ELSE COALESCE(NULL, 'x') END || [My Col]" >"$dir/case"
printf "EXTRACT(YEAR FROM DATE '2004-01-02') + LENGTH(SUBSTRING(NAME FROM 2 FOR 3)) -- note\n/* c */" >"$dir/functions"
printf "NOT (N IS NULL) IS TRUE AND TODATE('02-01-2004', 'DD-MM-YYYY') > CAST('2000-01-01' AS DATE)" >"$dir/dates"

# Statements on the fixed database of the target (tables leden and journaal).
dir="$(fresh sql_statement_fuzz)"
printf "SELECT * FROM leden WHERE id > 1 ORDER BY naam" >"$dir/select_where"
printf "SELECT l.naam, SUM(j.bedrag) FROM leden l LEFT JOIN journaal j ON l.id = j.lid GROUP BY l.naam HAVING COUNT(*) > 0" >"$dir/join_group"
printf "SELECT naam FROM leden UNION SELECT omschrijving FROM journaal EXCEPT SELECT 'gift' FROM leden" >"$dir/set_ops"
printf "INSERT INTO leden (id, naam) VALUES (4, 'Smit'); UPDATE leden SET bedrag = bedrag + 1 WHERE plaats = 'Delft'; DELETE FROM journaal WHERE lid NOT IN (SELECT id FROM leden)" >"$dir/dml"
printf "CREATE TABLE t (a INTEGER, b VARCHAR(10) DEFAULT 'x', PRIMARY KEY (a)); ALTER TABLE t ADD c DATE; CREATE INDEX ix ON t (b DESC NOCASE); DROP INDEX t.ix; RENAME TABLE t TO u; TRUNCATE TABLE u; DROP TABLE u" >"$dir/ddl"
printf "START TRANSACTION; INSERT INTO journaal (lid) SELECT id FROM leden; ROLLBACK; SELECT DISTINCT TOP 2, 1 plaats FROM (SELECT * FROM leden) x" >"$dir/transaction_top"
printf "SELECT * INTO MEMORY kopie FROM leden; SELECT COUNT(*) FROM MEMORY kopie WHERE EXISTS (SELECT 1 FROM journaal WHERE lid = kopie.id)" >"$dir/into_memory"

# Compressed BLOB stream: mode (bits 0-1 algorithm, bit 6 tolerate, bit 7
# valid value), block size (u16), block count, size (u16), start, seed (u16), body.
dir="$(fresh compressed_stream_fuzz)"
printf '\x81\x20\x00\x00\x00\x00\x00\x00\x00%s' "$text" >"$dir/zlib_value"
printf '\x82\x40\x00\x00\x00\x00\x00\x00\x00%s' "$text" >"$dir/bzip_value"
printf '\x83\x10\x00\x00\x00\x00\x00\x01\x00%s' "$text" >"$dir/ppm_value_damaged"
printf '\xc0\x08\x00\x02\x10\x00\x00\x00\x00%s' "$text" >"$dir/stored_tolerated"

dir="$(fresh database_file_fuzz)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$build/tools/vev" create "$tmp/plain.vev" --page-size 1024 --max-connections 8 >/dev/null
"$build/tools/vev" create "$tmp/secret.vev" --page-size 1024 --max-connections 8 --password geheim >/dev/null
cp "$tmp/plain.vev" "$dir/small_database"
cp "$tmp/secret.vev" "$dir/encrypted_database"

# dBase targets: the table, then "\n--memo--\n" and the memo file.
dir="$(fresh dbase_fuzz)"
cp "$fixtures/db3_oem850.dbf" "$dir/dbase3_table"
{ cat "$fixtures/db4_memo.dbf"; printf '\n--memo--\n'; cat "$fixtures/db4_memo.dbt"; } >"$dir/dbase4_with_memo"

VEV_FUZZ_WRITE_SEEDS="$(fresh database_tree_fuzz)" "$fuzz_build/fuzz/database_tree_fuzz"
