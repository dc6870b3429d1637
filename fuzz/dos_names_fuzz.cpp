// The data path and the name mapper: whatever VELM.SYS holds as its data path, and whatever
// name the programs form with it, the host path stays inside the folder the name starts from
// (the drive's mapped folder for a name with a drive letter, the root for one that starts with
// a separator), or the name is refused; a relative name is the current folder's, climbing
// with ".." as DOS's did from its current directory, and names no other folder than its parts
// do. The host path holds no byte 0, which would cut it short at the host.
//
// Input: the 20 bytes of DataPath, a byte that picks the file's name, then a typed base name.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "datafiles/system_file.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos_files.h"

using namespace velm;
namespace fs = std::filesystem;

namespace {

// A company folder, two drive folders and a folder beside them, made once for the run.
struct Tree {
  fs::path root, current, drive_c, drive_d;
  Tree() {
    char templ[] = "/tmp/velm-fuzz-names-XXXXXX";
    root = fs::path(mkdtemp(templ));
    current = root / "company";
    drive_c = root / "c";
    drive_d = root / "d" / "deep";
    for (const fs::path& p : {current / "DATA", current / "data2", current / "Mixed" / "Sub", drive_c / "AR",
                              drive_d, root / "outside"}) {
      fs::create_directories(p);
    }
    for (const fs::path& p : {current / "VELM.SYS", current / "DATA" / "customer.mas", current / "dup",
                              current / "DUP", drive_c / "AR" / "JAN.TRN", root / "outside" / "SECRET"}) {
      std::ofstream(p) << "x";
    }
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const Tree& TheTree() {
  static const Tree tree;
  return tree;
}

// Whether `path`, with its "." and ".." parts taken as the host takes them, is `base` or lies
// below it.
bool Inside(const fs::path& path, const fs::path& base) {
  const fs::path p = path.lexically_normal();
  const fs::path b = base.lexically_normal();
  auto pi = p.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++pi) {
    if (bi->empty()) continue;  // the empty part after a final separator
    if (pi == p.end() || *pi != *bi) return false;
  }
  for (; pi != p.end(); ++pi) {
    if (*pi == "..") return false;
  }
  return true;
}

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string Folded(std::string s) {
  for (char& c : s) c = Fold(c);
  return s;
}

// The folder a relative name names, its parts taken lexically from the current folder: the
// host path found must be that one, but for the case of its letters.
bool NamesItsOwnParts(const std::string& host, const fs::path& current, const std::string& name) {
  std::string parts = name;
  for (char& c : parts) c = c == '\\' ? '/' : c;
  const auto normal = [](const fs::path& p) {
    std::string text = Folded(p.lexically_normal().string());
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  return normal(current / parts) == normal(host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Tree& tree = TheTree();
  fuzz::Input in(data, size);
  std::string data_path(in.Bytes(20));
  data_path.resize(20, ' ');
  const std::string prefix = DataPathPrefixOf(data_path);
  const std::uint8_t pick = in.Byte();
  const std::string typed(in.Bytes(16));
  static const char* const kNames[] = {"CUSTOMER.MAS", "SUMMARY.CAT", "TRANS.CAT",
                                       "VELM.SUM",     "UNPOST.JNL",  ""};
  std::string name;
  if (pick % 8 < std::size(kNames)) {
    name = prefix + kNames[pick % 8];
  } else {
    if (!IsDosNameText(typed)) return 0;  // a typed name a DOS name cannot hold does not exist
    name = prefix + typed + ".TRN";
  }

  RunTimeErrors errors;
  HostDosFiles files(errors, tree.current.string(),
                     {{'C', tree.drive_c.string()}, {'d', tree.drive_d.string()}});
  const std::optional<std::string> host = files.HostPath(name);
  const std::optional<RunTimeError> problem = files.CheckName(name);
  fuzz::Require(host.has_value() == !problem.has_value(),
                "a name maps to a host path exactly when it is not refused");
  if (!host) return 0;
  fuzz::Require(host->find('\0') == std::string::npos, "a host path holds no byte 0", fuzz::Hex(name));

  fs::path base;
  if (name.size() >= 2 && name[1] == ':' && Fold(name[0]) >= 'A' && Fold(name[0]) <= 'Z') {
    const char drive = Fold(name[0]);
    fuzz::Require(drive == 'C' || drive == 'D', "a drive no mapping names is refused", name);
    base = drive == 'C' ? tree.drive_c : tree.drive_d;
  } else if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
    base = "/";
  } else {
    fuzz::Require(NamesItsOwnParts(*host, tree.current, name),
                  "a relative name names the folder its parts name",
                  "name: " + fuzz::Hex(name) + "\nhost path: " + *host);
    return 0;
  }
  fuzz::Require(Inside(*host, base), "the host path stays inside the folder the name starts from",
                "name: " + fuzz::Hex(name) + "\nhost path: " + *host + "\nfolder: " + base.string());
  return 0;
}
