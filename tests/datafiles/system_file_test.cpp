// VELM.SYS: its layout, the derived values and the read that tells its states apart.
#include <gtest/gtest.h>

#include "datafiles/system_file.h"
#include "support/faulty_files.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

// Checks the 386-byte system record, the values derived from it and the states a read can report.
// A record laid out by hand is decoded, compared field by field and encoded again, which must give
// back the same bytes. The read is then tried on a missing, a short and a full file, and on files
// where an injected fault breaks it off.
TEST(SystemRecord, FieldsStandAtTheirOffsets) {
  std::string bytes(386, '.');
  const struct {
    std::size_t offset, width;
    std::string SystemRecord::*field;
  } texts[] = {{0, 30, &SystemRecord::CompanyName},      {30, 29, &SystemRecord::CompanyAddress1},
               {59, 29, &SystemRecord::CompanyAddress2},  {88, 25, &SystemRecord::CompanyCity},
               {113, 15, &SystemRecord::CompanyState},    {128, 10, &SystemRecord::CompanyZip},
               {138, 14, &SystemRecord::CompanyTelephone}, {152, 20, &SystemRecord::DataPath},
               {172, 1, &SystemRecord::DisplayType},      {173, 1, &SystemRecord::Option1},
               {174, 1, &SystemRecord::Option2},          {191, 1, &SystemRecord::DateOrder},
               {192, 2, &SystemRecord::CurrencySymbol},   {194, 30, &SystemRecord::StatementMessage1},
               {224, 30, &SystemRecord::StatementMessage2}, {254, 12, &SystemRecord::StatementTitle},
               {266, 30, &SystemRecord::PastDueMessage1}, {296, 30, &SystemRecord::PastDueMessage2},
               {350, 8, &SystemRecord::CustomerWord},     {358, 3, &SystemRecord::CustomerAbbrev},
               {361, 1, &SystemRecord::Option3},          {362, 24, &SystemRecord::SpareText}};
  // Each text field is filled with its own letter, so a field read from a neighbour's place shows.
  char mark = 'A';
  for (const auto& t : texts) {
    for (std::size_t i = 0; i < t.width; ++i) bytes[t.offset + i] = mark;
    bytes[t.offset + t.width - 1] = '\xE9';  // a byte above 127 is carried as it is
    ++mark;
  }
  // These five doubles fill 175 to 190 and 326 to 349, exactly the gaps between the text fields,
  // so together they cover the whole record.
  const double numbers[] = {1.5, -2.25, 3e10, 0.125, -7};
  const std::size_t number_offsets[] = {175, 183, 326, 334, 342};
  for (int i = 0; i < 5; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, &numbers[i], 8);
    // Shifting the bits out puts the low byte first whatever the byte order of the host.
    for (std::size_t b = 0; b < 8; ++b) bytes[number_offsets[i] + b] = static_cast<char>(bits >> (8 * b));
  }
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
  const SystemRecord r = DecodeSystemRecord(codec::Bytes(raw, bytes.size()));
  // The letters must start again at A to match the order in which the fields were filled.
  mark = 'A';
  for (const auto& t : texts) {
    EXPECT_EQ(r.*t.field, std::string(t.width - 1, mark) + "\xE9") << "offset " << t.offset;
    ++mark;
  }
  EXPECT_EQ(r.Setting1, 1.5);
  EXPECT_EQ(r.Setting2, -2.25);
  EXPECT_EQ(r.Setting3, 3e10);
  EXPECT_EQ(r.Setting4, 0.125);
  EXPECT_EQ(r.Setting5, -7);
  const auto again = EncodeSystemRecord(r);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data()), again.size()), bytes);
}

TEST(SystemFile, DerivedValues) {
  // Inner spaces go as well as the padding, and the closing backslash comes from the stored path.
  EXPECT_EQ(DataPathPrefixOf("C:\\ MY AR \\         "), "C:\\MYAR\\");
  EXPECT_EQ(DataPathPrefixOf(std::string(20, ' ')), "");
  const struct {
    const char *word, *upper, *capitalised;
  } words[] = {{"CLIENT  ", "CLIENT", "Client"},
               {"client  ", "CLIENT", "Client"},
               {"CUSTOMER", "CUSTOMER", "Customer"},
               {"        ", "", ""},
               {" pat\x82  ", "PAT\x82", "Pat\x82"}};
  for (const auto& w : words) {
    EXPECT_EQ(CustomerWordUpperOf(w.word), w.upper) << w.word;
    // Works on the upper-case word: the first letter stays and the later ones become small, while
    // the byte 0x82 passes through both steps unchanged.
    EXPECT_EQ(CapitalisedOf(CustomerWordUpperOf(w.word)), w.capitalised) << w.word;
  }
}

TEST(ReadSystemFile, TellsCurrentMissingOldAndUnreadableApart) {
  {
    VirtualMachine vm;
    EXPECT_EQ(ReadSystemFile(vm.host_files).state, SystemFileState::Missing);
    // One byte short of the 386 is enough to be taken for the old version.
    WriteBytes(vm.File("VELM.SYS"), std::string(385, ' '));
    EXPECT_EQ(ReadSystemFile(vm.host_files).state, SystemFileState::OldVersion);
    WriteBytes(vm.File("VELM.SYS"), SystemFileBytes("DATA\\"));
    const auto read = ReadSystemFile(vm.host_files);
    EXPECT_EQ(read.state, SystemFileState::Current);
    EXPECT_EQ(read.sys.DataPathPrefix, "DATA\\");
  }
  // A read that fails after the opening leaves no data path to trust.
  for (const Fault& fault : {Fault{FileOp::ReadRecord, 1, "VELM.SYS"}, Fault{FileOp::Close, 1, "VELM.SYS"}}) {
    // A new machine for each fault, so that the second does not meet what the first left behind.
    FaultyMachine m;
    WriteBytes(m.vm.File("VELM.SYS"), SystemFileBytes("DATA\\"));
    m.files.Inject(fault);
    const auto read = ReadSystemFile(m.files);
    EXPECT_EQ(read.state, SystemFileState::Unreadable);
    // The close fails only after the record has been read, yet even then the prefix must come back
    // empty.
    EXPECT_EQ(read.sys.DataPathPrefix, "");
    // Shows that the injected fault was really reached, so the state does not stem from an earlier
    // failure.
    EXPECT_TRUE(m.files.AllFired());
  }
}

}  // namespace
}  // namespace velm::test
