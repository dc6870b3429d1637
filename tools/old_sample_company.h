// The sample company of a package version before 3.00 that `velm-sample --old` lays out, and
// every file UPGVELM must leave of it after converting everything. The old company is the small
// 3.00 sample as the old package held it: 22 summary categories, no applied credits, two months
// of transactions each with its summary file, and every number in MBF as the old package's
// decimal arithmetic left it (rounded to a 55-bit fraction), so that converting it rounds the
// way real old files do.
#pragma once

#include "tools/sample_company.h"

namespace velm::sample {

// VELM.SYS (168 bytes, data path DATA\, colour display) and, in DATA/, CUSTOMER.MAS (12
// customers of 207 bytes in key order), SUMMARY.CAT (22 categories), TRANS.CAT (7 categories of
// 77 bytes), VELM.SUM (176 bytes), and JAN.TRN and FEB.TRN each with its .BSM.
SampleCompany OldCompany();

// What the directories hold once UPGVELM has converted every file of OldCompany() (menu option
// 1 with both transaction files): the 3.00 files and the backups of the old ones (VELMSYS.OLD,
// CUSTOMER.OLD, TRANSCAT.OLD, SUMFILE.OLD, JAN.TRO, JAN.BSO, FEB.TRO, FEB.BSO). Worked out from
// the generator's own values, not by converting the old bytes.
SampleCompany OldCompanyConverted();

}  // namespace velm::sample
