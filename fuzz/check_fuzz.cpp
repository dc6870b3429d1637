// velm-check over a whole company laid out in memory from the fuzzer's bytes, through the file
// layer's seam: it gives findings and never a crash, it changes no file, and its JSON report
// parses (its texts well-formed UTF-8) and holds, finding for finding, what the text report
// says.
//
// Input: files one after the other, each a byte that picks its name (VELM.SYS, the data files
// in DATA\, the work and backup files, a journal), two bytes of length and its bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/json_reader.h"
#include "platform/books_claim.h"
#include "tools/books/check.h"
#include "tools/books/text_out.h"

using namespace velm;
using fuzz::Json;

namespace {

// Keys and values run in parallel, so one index serves both. The pointer leads into obj and lasts
// only as long as obj does; of two equal keys the first is found.
const Json* Member(const Json& obj, const std::string& key) {
  for (std::size_t i = 0; i < obj.keys.size(); ++i) {
    if (obj.keys[i] == key) return &obj.values[i];
  }
  return nullptr;
}

// A missing member breaks the run, while a null one counts as present and reads as empty text. A
// number comes back as its text, so the counts need no conversion before they are printed.
std::string Str(const Json& obj, const std::string& key) {
  const Json* v = Member(obj, key);
  fuzz::Require(v != nullptr && (v->type == Json::String || v->type == Json::Number || v->type == Json::Null),
                "every member of a finding is there", key);
  return v->type == Json::Null ? std::string() : v->text;
}

// The count is compared as text: "1" gives "1 file", "0" gives "0 files".
std::string Plural(const std::string& n, const char* one, const char* many) {
  return n + " " + (n == "1" ? one : many);
}

// The text report as it must read, made from the JSON report alone.
std::string TextFromJson(const Json& doc, const std::string& dir) {
  // With 3 files, 1 error and no warnings in folder company this reads "velm-check company: 3
  // files checked, 1 error, 0 warnings".
  std::string out = "velm-check " + dir + ": " + Plural(Str(doc, "files_checked"), "file", "files") +
                    " checked, " + Plural(Str(doc, "errors"), "error", "errors") + ", " +
                    Plural(Str(doc, "warnings"), "warning", "warnings") + "\n";
  const Json* findings = Member(doc, "findings");
  const Json* unlisted = Member(doc, "unlisted");
  fuzz::Require(findings && findings->type == Json::Array && unlisted && unlisted->type == Json::Array,
                "the JSON report lists its findings and the ones left unlisted");
  const auto& items = findings->items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Json& f = items[i];
    fuzz::Require(f.type == Json::Object, "a finding is an object");
    const std::string file = Str(f, "file");
    // A heading is due whenever the file differs from the finding before, so this relies on the
    // report keeping a file's findings together. An empty file name stands for the company as a
    // whole.
    if (i == 0 || Str(items[i - 1], "file") != file)
      out += "\n" + (file.empty() ? "The company" : file) + "\n";
    std::string place;
    const std::string record = Str(f, "record");
    if (!record.empty()) place = "record " + record;
    const std::string field = Str(f, "field");
    // Record 7 and field Charges give "record 7, Charges"; either one alone stands without the
    // comma, and with neither the colon after the place is dropped too.
    if (!field.empty()) place += (place.empty() ? "" : ", ") + field;
    out += "  " + Str(f, "severity") + ": " + (place.empty() ? "" : place + ": ") + Str(f, "what") + " [" +
           Str(f, "code") + "]\n";
    const std::string means = Str(f, "means");
    if (!means.empty()) out += "      " + means + "\n";
    // This is the last finding of its file, the point where the text report counts those it left
    // out. The bound is tested first, so items[i + 1] is never read past the end.
    if (i + 1 == items.size() || Str(items[i + 1], "file") != file) {
      for (const Json& u : unlisted->items) {
        if (Str(u, "file") != file) continue;
        out += "  ... and " + Plural(Str(u, "count"), "more finding", "more findings") + " [" +
               Str(u, "code") + "]\n";
      }
    }
  }
  return out;
}

void StringsAreUtf8(const Json& v) {
  if (v.type == Json::String)
    fuzz::Require(fuzz::IsUtf8(v.text), "every text of the report is UTF-8", fuzz::Hex(v.text));
  // An object keeps its children in values and an array in items; walking both reaches every
  // nested text without asking which type v is.
  for (const Json& m : v.values) StringsAreUtf8(m);
  for (const Json& item : v.items) StringsAreUtf8(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  RunTimeErrors errors;
  fuzz::MemoryDosFiles files(errors);
  for (const auto& [name, bytes] : fuzz::CompanyFiles(in)) files.Put(name, bytes);
  const auto before = files.All();
  NoBooksClaims claims;  // no other process reaches memory: nothing to claim
  const books::Report report = books::CheckCompany(files, claims, errors);
  fuzz::Require(!files.Changed() && files.All() == before, "velm-check changes no file");

  const std::string dir = "company";
  const std::string text = report.Text(dir);
  const std::string json = report.Json(dir);
  fuzz::Require(fuzz::IsUtf8(text), "the text report is UTF-8");
  const auto doc = fuzz::JsonParser(json).Document();
  fuzz::Require(doc.has_value() && doc->type == Json::Object, "the JSON report parses", json);
  StringsAreUtf8(*doc);
  fuzz::Require(Str(*doc, "directory") == dir, "the JSON report names the folder");
  const std::string from_json = TextFromJson(*doc, dir);
  if (from_json != text) {
    std::size_t at = 0;
    while (at < text.size() && at < from_json.size() && text[at] == from_json[at]) ++at;
    fuzz::Broken("the JSON report holds what the text says",
                 "text:\n" + text.substr(at > 200 ? at - 200 : 0, 400) + "\nfrom the JSON:\n" +
                     from_json.substr(at > 200 ? at - 200 : 0, 400));
  }
  const long kept = static_cast<long>(report.Ordered().size());
  long unlisted = 0;
  for (const auto& [kind, n] : report.Unlisted()) unlisted += n;
  fuzz::Require(kept + unlisted == report.Count(books::Severity::Note) +
                                       report.Count(books::Severity::Warning) +
                                       report.Count(books::Severity::Error),
                "every finding is listed or counted");
  fuzz::Require(report.ExitStatus() ==
                    (report.Count(books::Severity::Error) + report.Count(books::Severity::Warning) > 0),
                "the exit status says whether anything was found");
  return 0;
}
