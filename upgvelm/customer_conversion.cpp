// ConvertCustomerFile: the customer master of 207-byte records becomes one of 302-byte records,
// record by record in the same order, so the key order stays; the old master is kept as
// CUSTOMER.OLD.
#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "upgvelm/conversion.h"

namespace velm {
namespace {

constexpr std::int64_t kNew = static_cast<std::int64_t>(kCustomerRecordLength);
constexpr std::int64_t kOld = static_cast<std::int64_t>(kOldCustomerRecordLength);

// A size that is a whole number of 3.00 records is a converted master, except where it is a whole
// number of old records too (62,514 bytes: 302 old customers or 207 new ones): there the records
// themselves tell.
bool AlreadyConverted(Upgvelm& u, const FileNames& names, bool& refused) {
  refused = false;
  if (u.FileSize % kNew != 0) return false;
  if (u.FileSize == 0 || u.FileSize % kOld != 0) return true;
  const LayoutViews views{kOldCustomerRecordLength, kCustomerRecordLength, FitsOldCustomer, FitsCustomer};
  switch (JudgeFile(u, names.file, views)) {
    case LayoutVerdict::Old: return false;
    case LayoutVerdict::Unreadable:
      ShowRefusal(u.kit, Refusal::NotRead, names);
      refused = true;
      return false;
    case LayoutVerdict::Current:
    case LayoutVerdict::Unclear: return true;
  }
  return true;
}

}  // namespace

void ConvertCustomerFile(Upgvelm& u) {
  Kit& kit = u.kit;
  const FileNames names{CustomerFileName(u.DataPathPrefix), u.DataPathPrefix + "CUSTOMER.NEW",
                        u.DataPathPrefix + "CUSTOMER.OLD"};
  if (!kit.FileExists(names.file)) return;
  if (MeasureFile(u, names.file) < 0) {
    ShowRefusal(kit, Refusal::NotRead, names);
    return;
  }
  bool refused = false;
  if (AlreadyConverted(u, names, refused)) {
    AlreadyConvertedNotice(kit, "Customer File Already Converted.");
    return;
  }
  if (refused) return;
  const long count = RecordCount(u.FileSize, kOldCustomerRecordLength);
  if (count == 0) return;
  if (count > kMostRecords) {
    ShowRefusal(kit, Refusal::TooManyRecords, names);
    return;
  }

  Rebuild rebuild;
  rebuild.names = names;
  rebuild.old_length = kOldCustomerRecordLength;
  rebuild.new_length = kCustomerRecordLength;
  rebuild.blank_old = BlankOldCustomerBytes();
  rebuild.count = count;
  rebuild.convert = Converting(ConvertOldCustomer);
  RebuildFile(u, rebuild);  // nothing is shown when it converts; the screen stays as it was
}

}  // namespace velm
