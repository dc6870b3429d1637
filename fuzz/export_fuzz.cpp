// velm-export over a whole company laid out from the fuzzer's bytes in a scratch folder: the
// company's folders are left as they were, the CSV and the JSON export of the same books write
// the same files and say the same, every table parses (RFC 4180, JSON) and the two formats
// hold the same rows, cell for cell; the manifest counts the rows each table holds; and a 3.00
// master's rows hold its customers' Id and Charges as they stand in the file. velm-check over
// the same company as one of many says what it says of the company alone.
//
// Input: the company's files as CompanyFiles reads them (fuzz_support.h).
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datafiles/record_codec.h"
#include "fuzz/csv_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_reader.h"
#include "platform/host_books_claims.h"
#include "tools/books/check.h"
#include "tools/books/export.h"
#include "tools/books/many_companies.h"
#include "tools/books/text_out.h"

using namespace velm;
using fuzz::Json;
namespace fs = std::filesystem;

namespace {

using Table = std::vector<std::vector<std::string>>;  // the header, then the rows

// A JSON export as the table it holds; the cells of numbers as their text.
Table TableOfJson(const Json& doc, const std::string& name) {
  fuzz::Require(doc.type == Json::Array, "a JSON export is an array", name);
  Table t;
  for (const Json& row : doc.items) {
    fuzz::Require(row.type == Json::Object, "a JSON export's rows are objects", name);
    if (t.empty()) t.push_back(row.keys);
    fuzz::Require(row.keys == t.front(), "every row of a JSON export has the same keys", name);
    std::vector<std::string> cells;
    for (const Json& v : row.values) {
      fuzz::Require(v.type == Json::String || v.type == Json::Number, "a cell is a string or a number", name);
      fuzz::Require(fuzz::IsUtf8(v.text), "every text of an export is UTF-8", name);
      cells.push_back(v.text);
    }
    t.push_back(cells);
  }
  return t;
}

std::size_t Column(const std::vector<std::string>& header, const char* name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return i;
  }
  return header.size();
}

// A 3.00 master's rows: the Id as stored (decoded, trimmed), Charges as the stored double.
void MasterRowsHoldItsCustomers(const Table& t, const std::string& master) {
  if (t.empty()) return;
  const std::size_t id = Column(t[0], "Id"), charges = Column(t[0], "Charges");
  fuzz::Require(id < t[0].size() && charges < t[0].size(), "a master's export has Id and Charges");
  for (std::size_t r = 1; r < t.size(); ++r) {
    const std::size_t at = (r - 1) * 302;
    fuzz::Require(at + 302 <= master.size(), "a master's rows are its whole records");
    fuzz::Require(t[r][id] == books::FieldText(master.substr(at, 12)),
                  "a customer's Id is exported as it is stored");
    const auto* rec = reinterpret_cast<const unsigned char*>(master.data() + at);
    const double stored = codec::GetFloat64(codec::Bytes(rec, 302), 161);
    const std::string& text = t[r][charges];
    if (std::isfinite(stored)) {
      double back = 0;
      const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
      fuzz::Require(res.ec == std::errc() && res.ptr == text.data() + text.size() &&
                        std::memcmp(&back, &stored, 8) == 0,
                    "a customer's Charges read back as the stored number", text);
    }
  }
}

// velm-check over the company as one of many: its block is what the check of it alone says,
// in text and in JSON Lines (one line with its path in front, and a summary line).
void AsOneOfMany(const std::string& dir) {
  RunTimeErrors errors;
  HostDosFiles host(errors, dir);
  HostBooksClaims claims(host);
  const books::Report alone = books::CheckCompany(host, claims, errors);
  for (const bool json : {false, true}) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    std::FILE* err = std::tmpfile();
    books::ManyOptions o;
    o.folders = {dir};
    o.json = json;
    o.out = out;
    o.err = err;
    books::CheckManyCompanies(o);
    std::fclose(out);
    std::fclose(err);
    const std::string written(buffer, length);
    std::free(buffer);
    if (!json) {
      const std::string block = alone.Text(dir) + "\n";
      fuzz::Require(written.compare(0, block.size(), block) == 0, "a company's block is its check alone",
                    written);
      continue;
    }
    const std::size_t end = written.find('\n');
    fuzz::Require(end != std::string::npos, "a JSON Lines report ends its lines");
    const auto line = fuzz::JsonParser(written.substr(0, end)).Document();
    const auto summary = fuzz::JsonParser(written.substr(end + 1)).Document();
    fuzz::Require(
        line && summary && line->type == Json::Object && !line->keys.empty() && line->keys[0] == "path",
        "each JSON line parses, the company's with its path first", written);
    Json without_path = *line;
    without_path.keys.erase(without_path.keys.begin());
    without_path.values.erase(without_path.values.begin());
    const auto single = fuzz::JsonParser(alone.Json(dir)).Document();
    fuzz::Require(single && fuzz::Canonical(*single) == fuzz::Canonical(without_path),
                  "a company's JSON line holds its check alone", written);
  }
}

// velm-export over the folder that holds the company, as one of many: the company's folder of
// the export holds what its export alone holds (but for the manifest, which names its source
// as found), and the list at the top parses.
void ManyExportIsTheExport(const fs::path& root, const std::map<std::string, std::string>& alone) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  books::ManyOptions o;
  o.folders = {root.string()};
  o.recurse = true;
  o.out_dir = (root / "many").string();
  o.out = out;
  o.err = err;
  books::ExportManyCompanies(o);
  std::fclose(out);
  std::fclose(err);
  auto many = fuzz::FilesOnHost(o.out_dir);
  const auto list = fuzz::JsonParser(many.at(books::kManifestName)).Document();
  fuzz::Require(list && list->type == Json::Object, "the list of a many-company export parses");
  std::map<std::string, std::string> company, single = alone;
  for (const auto& [path, bytes] : many) {
    if (path.rfind("company/", 0) == 0) company[path.substr(8)] = bytes;
  }
  company.erase(books::kManifestName);
  single.erase(books::kManifestName);
  fuzz::Require(company == single, "a company exported as one of many is exported as it is alone");
  std::error_code ec;
  fs::remove_all(o.out_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path root = fuzz::EmptyScratchFolder("export");
  const fs::path company = root / "company";
  fuzz::Input in(data, size);
  const auto files = fuzz::CompanyFiles(in);
  fuzz::LayOutOnHost(company.string(), files);
  const auto before = fuzz::FilesOnHost(company.string());
  AsOneOfMany(company.string());

  books::ExportResult results[2];
  const books::Format formats[2] = {books::Format::Csv, books::Format::Json};
  for (int i = 0; i < 2; ++i) {
    RunTimeErrors errors;
    HostDosFiles host(errors, company.string());
    books::ExportOptions options;
    options.format = formats[i];
    options.company_dir = company.string();
    options.out_dir = (root / (i == 0 ? "csv" : "json")).string();
    results[i] = books::ExportCompany(host, errors, options);
  }
  fuzz::Require(fuzz::FilesOnHost(company.string()) == before,
                "velm-export writes nothing into the company's folders");
  const books::ExportResult& csv = results[0];
  const books::ExportResult& json = results[1];
  // A refusal may name the folder written into, which differs.
  const auto same_refusal = [&] {
    std::string a = csv.refusal, b = json.refusal;
    for (auto [text, dir] :
         {std::pair{&a, (root / "csv").string()}, std::pair{&b, (root / "json").string()}}) {
      for (std::size_t at; (at = text->find(dir)) != std::string::npos;) text->replace(at, dir.size(), "OUT");
    }
    return a == b;
  };
  fuzz::Require(csv.done == json.done && same_refusal() && csv.notices == json.notices,
                "both formats export the same books and say the same", csv.refusal + " / " + json.refusal);
  fuzz::Require(csv.written.size() == json.written.size(), "both formats write the same files");
  if (!csv.done) {
    fuzz::Require(!csv.refusal.empty(), "an export that is not done says why");
    return 0;
  }
  const auto csv_out = fuzz::FilesOnHost((root / "csv").string());
  ManyExportIsTheExport(root, csv_out);
  const auto json_out = fuzz::FilesOnHost((root / "json").string());

  // The manifest: what each table holds.
  const auto manifest = fuzz::JsonParser(json_out.at(books::kManifestName)).Document();
  fuzz::Require(manifest && manifest->type == Json::Object, "the manifest parses");
  std::map<std::string, std::size_t> rows_of;
  std::map<std::string, std::string> layout_of;
  for (std::size_t i = 0; i < manifest->keys.size(); ++i) {
    if (manifest->keys[i] != "files") continue;
    for (const Json& f : manifest->values[i].items) {
      std::string exported, records, layout;
      for (std::size_t k = 0; k < f.keys.size(); ++k) {
        if (f.keys[k] == "export") exported = f.values[k].text;
        if (f.keys[k] == "records") records = f.values[k].text;
        if (f.keys[k] == "layout") layout = f.values[k].text;
      }
      if (exported.empty()) continue;
      const std::string base = exported.substr(0, exported.size() - 5);  // less ".json"
      rows_of[base] = std::stoul(records);
      layout_of[base] = layout;
    }
  }

  for (std::size_t i = 0; i + 1 < csv.written.size(); ++i) {
    const std::string& csv_name = csv.written[i];
    const std::string& json_name = json.written[i];
    const std::string base = csv_name.substr(0, csv_name.size() - 4);  // less ".csv"
    fuzz::Require(json_name == base + ".json", "both formats name their tables alike",
                  csv_name + " " + json_name);
    const auto from_csv = fuzz::ReadCsv(csv_out.at(csv_name));
    fuzz::Require(from_csv.has_value(), "a CSV export is a table by RFC 4180", csv_name);
    const auto doc = fuzz::JsonParser(json_out.at(json_name)).Document();
    fuzz::Require(doc.has_value(), "a JSON export parses", json_name);
    Table from_json = TableOfJson(*doc, json_name);
    if (from_json.empty()) from_json.push_back((*from_csv)[0]);  // no row: no keys to compare
    fuzz::Require(*from_csv == from_json, "the CSV and the JSON export hold the same rows, cell for cell",
                  csv_name);
    fuzz::Require(rows_of.count(base) && rows_of[base] == from_csv->size() - 1,
                  "the manifest counts a table's rows", base);
    if (base == "CUSTOMER.MAS" && layout_of[base] == "3.00") {
      MasterRowsHoldItsCustomers(*from_csv, files.at("DATA\\CUSTOMER.MAS"));
    }
  }
  return 0;
}
