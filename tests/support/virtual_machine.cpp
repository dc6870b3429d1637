/*
 * Gives in-process tests a machine made of a scratch folder, a text screen, scripted keys and host
 * files over a replaceable table of system calls. A test lays files out in the folder, may make
 * chosen openings or listings fail by swapping entries of the table, runs code on the machine,
 * then reads back the files and the screen. Each fault wraps the entry it finds, so faults set one
 * after another stack. Whole screens are compared as text, the actual one from Dump and the
 * expected one from LaidOut in the same form, while CellsAre also checks colours.
 */
#include "support/virtual_machine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>

#include "datafiles/audit_trail.h"
#include "datafiles/system_file.h"

namespace velm::test {

ScratchDir::ScratchDir() : ScratchDir(std::filesystem::temp_directory_path()) {}

ScratchDir::ScratchDir(const std::filesystem::path& under) {
  static std::atomic<int> counter{0};
  // The process id keeps test processes running side by side apart, and the counter keeps folders
  // within one process apart. A folder left by an earlier process with the same id is cleared
  // first.
  path_ = under / ("velm-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // A test may have taken away the folder's permissions, which would block the removal. The
  // error_code forms keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty; FileThere tells a missing file from an empty one.
ByteString ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileThere(const std::string& path) { return std::filesystem::exists(path); }

bool IsBooksLock(const std::filesystem::path& file) { return file.filename() == kBooksLockName; }
bool IsRunRecord(const std::filesystem::path& file) {
  return IsBooksLock(file) || file.filename() == kTrailDosName;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!IsRunRecord(e.path())) names.push_back(e.path().filename().string());
  }
  // The order of a directory iterator is unspecified, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

VirtualMachine::VirtualMachine()
    : host_files(errors, dir.path().string(), {}, calls),
      machine{errors, screen, keys, host_files, host_claims} {}

// host_files is built here too, since host_claims works through it even when the machine reads and
// writes through `other_files`.
VirtualMachine::VirtualMachine(DosFiles& other_files)
    : host_files(errors, dir.path().string(), {}, calls),
      machine{errors, screen, keys, other_files, host_claims} {}

void FailOpens(VirtualMachine& vm, const std::string& tail, int error) {
  vm.calls.open = [open = vm.calls.open, tail, error](const char* path, int flags, mode_t mode) {
    const std::string_view p(path);
    // The length is checked first: for a path shorter than `tail` the subtraction would wrap round
    // and substr would throw.
    if (p.size() >= tail.size() && p.substr(p.size() - tail.size()) == tail) {
      errno = error;
      return -1;
    }
    return open(path, flags, mode);
  };
}

void FailListings(HostCalls& calls, const std::string& tail, int error, bool part_way, int times) {
  struct Failing {
    DIR* dir = nullptr;
    int given = 0;
    int left = 0;
  };
  // Shared by the three wrappers, which outlive this function and must see the same open listing.
  auto failing = std::make_shared<Failing>();
  failing->left = times;
  calls.opendir = [opendir = calls.opendir, tail, error, part_way, failing](const char* path) -> DIR* {
    const bool hit = std::string_view(path).ends_with(tail) && failing->left != 0;
    // A negative `left` is never counted down, so the fault lasts; with `times` 2 the first two
    // matching openings are hit and the third passes.
    if (hit && failing->left > 0) --failing->left;
    if (hit && !part_way) {
      errno = error;
      return nullptr;
    }
    DIR* d = opendir(path);
    if (hit) {
      failing->dir = d;
      failing->given = 0;
    }
    return d;
  };
  calls.readdir = [readdir = calls.readdir, error, failing](DIR* d) -> dirent* {
    // The first read finds `given` at 0 and passes; the second finds 1 and fails.
    if (d != nullptr && d == failing->dir && failing->given++ > 0) {
      errno = error;
      return nullptr;
    }
    return readdir(d);
  };
  calls.closedir = [closedir = calls.closedir, failing](DIR* d) {
    // Forgotten on closing, because a later listing of another folder may get the same DIR address
    // and must not fail.
    if (d == failing->dir) failing->dir = nullptr;
    return closedir(d);
  };
}

std::string TextAt(const TextScreen& screen, int row, int col, int length) {
  return screen.Text(row, col, length);
}

::testing::AssertionResult CellsAre(const TextScreen& screen, int row, int col, std::string_view text, int fg,
                                    int bg) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (c > TextScreen::kCols) return ::testing::AssertionFailure() << "text runs past column 80";
    const Cell& cell = screen.At(row, c);
    // The cast keeps a code page byte such as 0xC4 at 196, where a signed char would make it
    // negative.
    if (cell.ch != static_cast<unsigned char>(text[i]) || cell.fg != fg || cell.bg != bg) {
      return ::testing::AssertionFailure()
             << "at row " << row << ", column " << c << ": expected '" << text[i] << "' " << fg << " on "
             << bg << ", found '" << cell.ch << "' (" << int(cell.ch) << ") " << int(cell.fg) << " on "
             << int(cell.bg) << "\nrow text: [" << screen.RowText(row) << "]";
    }
  }
  return ::testing::AssertionSuccess();
}

std::string Dump(const TextScreen& screen) {
  std::string out;
  for (int r = 1; r <= TextScreen::kRows; ++r) out += screen.RowText(r) + "\n";
  return out;
}

std::string LaidOut(const std::vector<Placed>& texts) {
  std::vector<std::string> rows(TextScreen::kRows, std::string(TextScreen::kCols, ' '));
  for (const Placed& p : texts) {
    std::string& row = rows.at(static_cast<std::size_t>(p.row - 1));
    row.replace(static_cast<std::size_t>(p.col - 1), p.text.size(), p.text);
    // Cuts off what runs past the edge: five characters at column 78 make the row 82 long, and it
    // goes back to 80. A row outside the screen makes at() throw.
    row.resize(TextScreen::kCols);
  }
  std::string out;
  for (const std::string& row : rows) out += row + "\n";
  return out;
}

bool ScreenIsBlank(const TextScreen& screen) { return Dump(screen) == LaidOut({}); }

std::string SystemFileBytes(std::string_view data_path, std::string_view display_type,
                            std::string_view customer_word, std::string_view currency) {
  SystemRecord r;
  r.CompanyName = "Harbour Lane Hardware";
  r.CompanyAddress1 = "14 Harbour Lane";
  r.CompanyAddress2 = "";
  r.CompanyCity = "Port Ellis";
  r.CompanyState = "ME";
  r.CompanyZip = "04101";
  r.CompanyTelephone = "(207) 555-0142";
  r.DataPath = std::string(data_path);
  r.DisplayType = std::string(display_type);
  r.Option1 = "Y";
  r.Option2 = "N";
  r.Setting1 = 1.5;
  r.Setting2 = 30;
  r.DateOrder = "A";
  r.CurrencySymbol = std::string(currency);
  r.StatementMessage1 = "Thank You For Your Business";
  r.StatementMessage2 = "%";
  r.StatementTitle = "STATEMENT";
  r.PastDueMessage1 = "Your Account Is Past Due";
  r.PastDueMessage2 = "Please Give It Your Attention";
  r.CustomerWord = std::string(customer_word);
  r.CustomerAbbrev = "CUS";
  r.Option3 = " ";
  r.SpareText = "";
  const auto bytes = EncodeSystemRecord(r);
  // Built with the explicit size, so zero bytes in the record do not end the string early.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace velm::test
