// A small company for ACCTPURG on the pseudo-terminal: VELM.SYS naming DATA\ and a master of
// fixture customers, in a scratch directory; and ACCTPURG started on it.
#pragma once

#include <filesystem>

#include "acctpurg/customer_fixture.h"
#include "e2e_support.h"

namespace velm::e2e {

struct AcctpurgCompany {
  explicit AcctpurgCompany(int customers) : master(test::StoredMaster(customers)) {
    std::filesystem::create_directory(dir.path() / "DATA");
    test::WriteBytes(dir.File("VELM.SYS"), test::SystemFileBytes("DATA\\"));
    test::WriteBytes(dir.File("DATA/CUSTOMER.MAS"), master);
  }
  // The launch of ACCTPURG in the company's directory; the caller adds the terminal's details.
  Launch Acctpurg(Launch launch = {}) const {
    launch.program = kAcctpurg;
    launch.dir = dir.path().string();
    return launch;
  }

  test::ScratchDir dir;
  test::ByteString master;
};

}  // namespace velm::e2e
