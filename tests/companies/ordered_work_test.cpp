// The run of one job over many companies: workers started only as the search finds work for
// them, and a slow company holding up no worker while the reports behind it are small.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "companies/company_runs.h"
#include "companies/company_search.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

int ThreadsNow() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

std::vector<std::string> Companies(const ScratchDir& tree, int count) {
  std::vector<std::string> roots;
  for (int i = 0; i < count; ++i) {
    roots.push_back(tree.File("c" + std::to_string(1000 + i)));
    fs::create_directories(roots.back());
  }
  return roots;
}

TEST(OrderedWork, OneCompanyTakesOneWorkerWhateverTheJobs) {
  ScratchDir tree;
  const std::vector<std::string> roots = Companies(tree, 1);
  companies::CompanySearch search(roots, false);
  const int before = ThreadsNow();
  int during = 0;
  const std::function<std::string(const companies::Found&)> job = [&](const companies::Found& f) {
    during = ThreadsNow();
    return f.path;
  };
  std::vector<std::string> given;
  const std::function<void(const companies::Found&, std::string&)> deliver =
      [&](const companies::Found&, std::string& r) { given.push_back(r); };
  companies::ProgressLine none(-1, false);
  const companies::RunEnd end = companies::RunOverCompanies(search, {15, -1}, job, deliver, none);
  EXPECT_EQ(end.companies, 1);
  EXPECT_EQ(given, roots);
  EXPECT_EQ(during, before + 1);
}

TEST(OrderedWork, ASlowCompanyHoldsUpNoWorkerWhileTheReportsBehindItAreSmall) {
  // The first company's job ends only once every other company's has: with a window counted
  // in companies (a few per worker) the workers would stand still behind it.
  ScratchDir tree;
  const int count = 200;
  const std::vector<std::string> roots = Companies(tree, count);
  companies::CompanySearch search(roots, false);
  std::mutex m;
  std::condition_variable cv;
  int others_done = 0;
  bool waited_in_vain = false;
  const std::function<std::string(const companies::Found&)> job = [&](const companies::Found& f) {
    std::unique_lock lock(m);
    if (f.path == roots[0]) {
      waited_in_vain = !cv.wait_for(lock, std::chrono::seconds(30), [&] { return others_done == count - 1; });
    } else {
      ++others_done;
      cv.notify_all();
    }
    return f.path;
  };
  std::vector<std::string> given;
  const std::function<void(const companies::Found&, std::string&)> deliver =
      [&](const companies::Found&, std::string& r) { given.push_back(r); };
  companies::ProgressLine none(-1, false);
  const companies::RunEnd end = companies::RunOverCompanies(search, {4, -1}, job, deliver, none);
  EXPECT_FALSE(waited_in_vain);
  EXPECT_EQ(end.companies, count);
  EXPECT_EQ(given, roots);
}

TEST(OrderedWork, LargeReportsWaitingBoundHowFarTheSearchRunsAhead) {
  // Reports of 4 MiB each: no more than the held bytes' worth wait behind a slow first one.
  ScratchDir tree;
  const std::vector<std::string> roots = Companies(tree, 40);
  companies::CompanySearch search(roots, false);
  std::atomic<int> started{0};
  int started_while_first_ran = 0;
  const std::function<std::string(const companies::Found&)> job = [&](const companies::Found& f) {
    ++started;
    if (f.path == roots[0]) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      started_while_first_ran = started.load();
      return std::string("first");
    }
    return std::string(4u << 20, 'x');
  };
  long given = 0;
  const std::function<void(const companies::Found&, std::string&)> deliver = [&](const companies::Found&,
                                                                                 std::string&) { ++given; };
  companies::ProgressLine none(-1, false);
  companies::RunOverCompanies(search, {4, -1}, job, deliver, none);
  EXPECT_EQ(given, 40);
  const int most = static_cast<int>(companies::kHeldReportBytes / (4u << 20)) + 1 + 4;
  EXPECT_LE(started_while_first_ran, most);
  EXPECT_GE(started_while_first_ran, 4);
}

}  // namespace
}  // namespace velm::test
