// VELM.SYS as found: any bytes give a loaded system file or a refusal, never anything between;
// a loaded one encodes back to the very bytes it was read from, and its derived values are
// those of its fields. Reading it changes no file.
#include <cstdint>
#include <string>

#include "datafiles/system_file.h"
#include "fuzz/fuzz_support.h"

using namespace velm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  RunTimeErrors errors;
  fuzz::MemoryDosFiles files(errors);
  files.Put(kSystemFileName, bytes);
  const ReadSystemFileResult r = ReadSystemFile(files);
  fuzz::Require(!files.Changed() && files.Get(kSystemFileName) == bytes, "reading VELM.SYS changes no file");

  if (size < kSystemRecordLength) {
    fuzz::Require(r.state == SystemFileState::OldVersion,
                  "a file shorter than a 3.00 record is refused as old");
    return 0;
  }
  fuzz::Require(r.state == SystemFileState::Current, "a readable file of a whole 3.00 record is loaded");
  const SystemRecord& rec = r.sys.record;
  const auto encoded = EncodeSystemRecord(rec);
  fuzz::Require(std::string(encoded.begin(), encoded.end()) == bytes.substr(0, kSystemRecordLength),
                "a loaded 3.00 record encodes back to its bytes",
                fuzz::Hex(bytes.substr(0, kSystemRecordLength)));
  // Decoding the same bytes again gives the same record: nothing depends on earlier state.
  const auto again = EncodeSystemRecord(DecodeSystemRecord(encoded));
  fuzz::Require(again == encoded, "decoding is a function of the bytes alone");

  std::string prefix;
  for (char c : rec.DataPath) {
    if (c != ' ') prefix += c;
  }
  fuzz::Require(rec.DataPath.size() == 20, "DataPath is its 20 bytes");
  fuzz::Require(r.sys.DataPathPrefix == prefix, "the data path prefix is the data path without its spaces");
  const std::string& upper = r.sys.CustomerWordUpper;
  fuzz::Require(upper.size() <= 8 && (upper.empty() || (upper.front() != ' ' && upper.back() != ' ')),
                "the customer word in capitals is trimmed");
  for (char c : upper)
    fuzz::Require(!(c >= 'a' && c <= 'z'), "the customer word in capitals has no small letter");
  const std::string& cap = r.sys.CustomerWordCapitalised;
  fuzz::Require(cap.size() == upper.size() && (cap.empty() || cap[0] == upper[0]),
                "the capitalised customer word keeps its first letter");
  return 0;
}
