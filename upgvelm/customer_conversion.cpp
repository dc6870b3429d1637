// ConvertCustomerFile: the customer master of 207-byte records becomes one of 302-byte records,
// record by record in the same order, so the key order stays; the old master is kept as
// CUSTOMER.OLD.
#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "upgvelm/conversion.h"

namespace velm {

void ConvertCustomerFile(Upgvelm& u) {
  Kit& kit = u.kit;
  const FileNames names = NamesOf(Rebuilt::ConvertedMaster, u.DataPathPrefix);
  if (!ThereToConvert(u, names) || !Measured(u, names)) return;
  switch (TakeOf(u, FileKind::Customers, names.file)) {
    case LayoutUpgvelmTakes::Converted:
      u.tell.AlreadyConverted(names.file, "Customer File Already Converted.");
      return;
    case LayoutUpgvelmTakes::Unreadable: u.tell.Refused(Refusal::NotRead, names, {kit.ErrReason()}); return;
    case LayoutUpgvelmTakes::CurrentWithPartialRecord:
      RefusePartialRecord(u, names, kCustomerRecordLength);
      return;
    default: break;  // old: converted
  }
  const long count = RecordCount(u.FileSize, kOldCustomerRecordLength);
  if (count == 0) return;

  // Nothing is shown when it converts; the screen stays as it was.
  RebuildFile(u, RecordsRebuild(names, BlankOldCustomerBytes(), count, ConvertOldCustomer));
}

}  // namespace velm
