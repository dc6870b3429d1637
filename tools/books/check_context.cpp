// What the checks of velm-check share: the look-ups in a folder's listing, the texts every
// check writes alike, the finding of a read that failed, and the look at a record's numbers.
#include "tools/books/check_context.h"

#include <cmath>

#include "platform/dos_names.h"
#include "tools/books/text_out.h"

namespace velm::books::check {

bool Listed(const std::set<std::string>& upper_names, std::string_view dos_name) {
  const std::string_view part = NamePart(dos_name);
  // Only the part after the folder is compared, so callers may pass a name with its data path
  // prefix. The set has to come from UpperNames, because the name looked up is folded to upper
  // case and the set's entries are not.
  return upper_names.count(FoldDosCase(std::string(part))) != 0 ||
         upper_names.count(FoldDosCase(CutToDosName(part))) != 0;
}

std::set<std::string> UpperNames(const std::vector<std::string>& names) {
  std::set<std::string> up;
  // Host names that differ only in case become one entry here, so this set cannot show such twins;
  // CheckCaseTwins works from the unfolded listing instead.
  for (const auto& n : names) up.insert(FoldDosCase(n));
  return up;
}

std::string Quoted(std::string_view stored) { return "\"" + FieldText(stored) + "\""; }
std::string Count(long n, const char* one, const char* many) {
  // Only exactly 1 takes the singular: 0 gives "0 records".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void CompanyCheck::Add(Severity s, const char* code, const std::string& file, long record,
                       const std::string& field, std::string what, std::string means) {
  report.Add(Finding{s, code, file, record, field, std::move(what), std::move(means)});
}

void CompanyCheck::ReadToTheEnd(const std::string& name, long before) {
  // The caller takes errors.Count() before it starts reading and passes it as `before`. Last() is
  // asked only once the count has moved, so its text belongs to that reading; several errors still
  // give one finding.
  if (errors.Count() == before) return;
  Add(Severity::Error, "unreadable", name, 0, "",
      "the file could not be read to its end: " + errors.Last().what,
      "the programs cannot read all of its records");
}

void CompanyCheck::LayoutConflict(const std::string& name, const LayoutDecision& d, std::int64_t length) {
  const std::string size = std::to_string(length) + " bytes";
  // d.layout is what the records show, and the size speaks for the other layout. The two cases
  // differ in their harm: current records would be converted a second time, old ones would be
  // passed over.
  if (d.layout == Layout::Current) {
    Add(Severity::Error, "layout-conflict", name, 0, "",
        "its records are in the 3.00 layout, but by its size (" + size +
            ") UPGVELM would take it for a file "
            "before 3.00",
        "converting it would garble it: do not run UPGVELM's step on it as it is");
  } else {
    Add(Severity::Error, "layout-conflict", name, 0, "",
        "its records are in the layout before 3.00, but by its size (" + size +
            ") UPGVELM takes it for one "
            "already converted",
        "UPGVELM leaves it as it is, and UNPOST and ACCTPURG would read its old records as 3.00 ones");
  }
}

void CompanyCheck::CheckNumber(double value, const char* field, const std::string& name, long n,
                               const char* consequence) {
  // Infinities and NaN both fail this test. A null `consequence` chooses the package's general
  // text below, so a caller passes one only where something else follows.
  if (std::isfinite(value)) return;
  Add(Severity::Error, "not-finite", name, n, field, "the number is " + NumberText(value),
      consequence != nullptr ? consequence
                             : "it is not a number the package can hold: every total made with it is lost "
                               "and it cannot be shown");
}

}  // namespace velm::books::check
