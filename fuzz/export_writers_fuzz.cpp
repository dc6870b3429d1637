// velm-export's CSV and JSON writers: what they write reads back, through an RFC 4180 reader
// and a JSON parser written here, as the header and the values that went in: every text as
// its UTF-8, every number as exactly the stored number in its own precision (a number that
// is not finite as its name, in a string).
//
// Input: a byte for the format, a byte for the number of columns, then cells one after the
// other, each a byte for its kind (a stored text of code page 437, raw bytes, a double, a
// single, a record number) and its bytes; the first row is the header.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/csv_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_reader.h"
#include "tools/books/table_writer.h"
#include "tools/books/text_out.h"

using namespace velm;
using books::Cell;
using fuzz::Json;
using fuzz::JsonParser;

namespace {

// What went into a cell: the text the table must read back, and for a number its value.
struct Value {
  Cell cell;
  enum { Text, Double, Single, Integer } kind = Text;
  double d = 0;
  float f = 0;
};

// As the export makes its cells: a stored text decoded and trimmed, a number as its shortest
// text, bare in JSON only when it is finite.
Value Next(fuzz::Input& in) {
  Value v;
  const std::uint8_t kind = in.Byte();
  switch (kind % 5) {
    case 0:
      v.cell = {books::FieldText(in.Bytes(in.Byte() % 40)), false};
      break;
    case 1:
      v.cell = {std::string(in.Bytes(in.Byte() % 40)), false};
      break;
    case 2: {
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = bits << 8 | in.Byte();
      std::memcpy(&v.d, &bits, 8);
      v.kind = Value::Double;
      v.cell = {books::NumberText(v.d), std::isfinite(v.d)};
      break;
    }
    case 3: {
      std::uint32_t bits = 0;
      for (int i = 0; i < 4; ++i) bits = bits << 8 | in.Byte();
      std::memcpy(&v.f, &bits, 4);
      v.kind = Value::Single;
      v.cell = {books::NumberText(v.f), std::isfinite(v.f)};
      break;
    }
    default: {
      const auto n = static_cast<std::int16_t>(in.U16());
      v.kind = Value::Integer;
      v.d = n;
      v.cell = {std::to_string(n), true};
    }
  }
  return v;
}

// A number's text reads back as exactly the value, in its own precision.
void NumberReadsBack(const std::string& text, const Value& v) {
  if (v.kind == Value::Single) {
    float f = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), f);
    fuzz::Require(r.ec == std::errc() && r.ptr == text.data() + text.size() && std::memcmp(&f, &v.f, 4) == 0,
                  "a single reads back as itself", text);
  } else {
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    fuzz::Require(r.ec == std::errc() && r.ptr == text.data() + text.size() && std::memcmp(&d, &v.d, 8) == 0,
                  "a double reads back as itself", text);
  }
}

// The text a cell must read back as: its own, or the name of a number that is not finite.
// (JSON holds only UTF-8: a text that is not UTF-8, which the export never writes, must come
// back as UTF-8 there, its stray bytes shown as \xHH.)
void CellReadsBack(const std::string& got, const Value& v, bool json) {
  if (v.kind == Value::Text && json && !fuzz::IsUtf8(v.cell.text)) {
    fuzz::Require(fuzz::IsUtf8(got), "a JSON text is UTF-8", fuzz::Hex(got));
  } else if (v.kind == Value::Text) {
    fuzz::Require(got == v.cell.text, "a text reads back as itself",
                  fuzz::Hex(got) + "\n" + fuzz::Hex(v.cell.text));
  } else if (v.kind == Value::Integer || std::isfinite(v.kind == Value::Single ? v.f : v.d)) {
    NumberReadsBack(got, v);
  } else {
    const double x = v.kind == Value::Single ? v.f : v.d;
    fuzz::Require(got == (std::isnan(x) ? "NaN"
                          : x < 0       ? "-Infinity"
                                        : "Infinity"),
                  "a number that is not finite is its name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const books::Format format = in.Byte() % 2 ? books::Format::Json : books::Format::Csv;
  const std::size_t columns = 1 + in.Byte() % 6;
  std::vector<std::string> header;
  for (std::size_t c = 0; c < columns; ++c) header.push_back(Next(in).cell.text);
  std::vector<std::vector<Value>> rows;
  while (!in.Empty() && rows.size() < 50) {
    std::vector<Value> row;
    for (std::size_t c = 0; c < columns; ++c) row.push_back(Next(in));
    rows.push_back(row);
  }

  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&buffer, &length);
  {
    books::TableWriter writer(format, out, header);
    for (const auto& row : rows) {
      std::vector<Cell> cells;
      for (const Value& v : row) cells.push_back(v.cell);
      writer.Row(cells);
    }
    fuzz::Require(writer.Finish(), "the table is written");
  }
  std::fclose(out);
  const std::string written(buffer, length);
  std::free(buffer);

  if (format == books::Format::Csv) {
    const auto table = fuzz::ReadCsv(written);
    fuzz::Require(table.has_value(), "the CSV is a table by RFC 4180", fuzz::Hex(written));
    fuzz::Require(table->size() == rows.size() + 1, "the CSV holds the header and every row");
    fuzz::Require((*table)[0] == header, "the CSV's header reads back as itself");
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto& got = (*table)[r + 1];
      fuzz::Require(got.size() == columns, "every CSV row has the header's columns", fuzz::Hex(written));
      for (std::size_t c = 0; c < columns; ++c) CellReadsBack(got[c], rows[r][c], false);
    }
    return 0;
  }
  const auto doc = JsonParser(written).Document();
  fuzz::Require(doc.has_value() && doc->type == Json::Array, "the JSON parses, as an array",
                fuzz::Hex(written));
  fuzz::Require(doc->items.size() == rows.size(), "the JSON holds an object per row");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Json& obj = doc->items[r];
    fuzz::Require(obj.type == Json::Object && obj.keys.size() == columns,
                  "a row is an object of every column");
    for (std::size_t c = 0; c < columns; ++c) {
      const std::string& key = obj.keys[c];
      fuzz::Require(fuzz::IsUtf8(key), "a JSON key is UTF-8");
      const Json& value = obj.values[c];
      const Value& v = rows[r][c];
      fuzz::Require(key == header[c] || !fuzz::IsUtf8(header[c]), "a row's keys are the header, in order");
      fuzz::Require((value.type == Json::Number) == v.cell.number,
                    "a finite number is a JSON number, else a string");
      CellReadsBack(value.text, v, true);
    }
  }
  return 0;
}
