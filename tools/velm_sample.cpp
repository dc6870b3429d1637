// velm-sample DIR: lays out a sample company in DIR (the system file for now).
#include <cstdio>
#include <fstream>
#include <string>

#include "datafiles/system_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velm-sample DIR\n");
    return 2;
  }
  velm::SystemRecord r;
  r.CompanyName = "Harbour Lane Hardware";
  r.DataPath = "";
  r.DisplayType = "C";
  r.CurrencySymbol = "$ ";
  r.CustomerWord = "CUSTOMER";
  r.CustomerAbbrev = "CUS";
  const auto bytes = velm::EncodeSystemRecord(r);
  std::ofstream out(std::string(argv[1]) + "/VELM.SYS", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
