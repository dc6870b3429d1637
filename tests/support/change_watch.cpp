/*
 * Wraps the real host calls so that each pwrite, rename, link and unlink of a company's books is
 * sorted by whether a change was marked at that moment. Open and close keep the descriptor table
 * that gives a pwrite its path, and lock calls on the lock file switch the in-change state the
 * sorting reads.
 */
#include "support/change_watch.h"

#include <fcntl.h>

#include <algorithm>

#include "platform/books_claim.h"

namespace velm::test {
namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test comes first: with a shorter s the subtraction would wrap and compare would
  // throw.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A program's own work files (ACCTPURG's CUSTOMER.ZZZ, UPGVELM's .NEW and .BSN files) are no
// part of the books until the swap that a change marks; the lock file is the claim itself.
bool PartOfTheBooks(const std::string& path) {
  return !EndsWith(path, ".ZZZ") && !EndsWith(path, ".NEW") && !EndsWith(path, ".BSN") &&
         !EndsWith(path, "NEW.SYS") &&
         !EndsWith(path, std::string("/") + kBooksLockName);
}

}  // namespace

ChangeWatch::ChangeWatch() : calls(RealHostCalls()) {
  const HostCalls& real = RealHostCalls();
  // The lambdas hold this, so a copied watch would still report into the original.
  calls.open = [this, &real](const char* path, int flags, mode_t mode) {
    const int fd = real.open(path, flags, mode);
    if (fd >= 0) {
      open_.emplace_back(fd, path);
      if (EndsWith(path, std::string("/") + kBooksLockName)) lock_files_.insert(fd);
    }
    return fd;
  };
  calls.close = [this, &real](int fd) {
    // Forgotten before the real close, since the host may hand the same number to the next open.
    open_.erase(std::remove_if(open_.begin(), open_.end(), [fd](const auto& e) { return e.first == fd; }),
                open_.end());
    lock_files_.erase(fd);
    return real.close(fd);
  };
  calls.lock = [this, &real](int fd, int cmd, struct flock* lk) {
    const short type = lk->l_type;
    const off_t at = lk->l_start;
    const int rc = real.lock(fd, cmd, lk);
    // Only a granted lock or unlock starting at byte 1 counts; a query changes nothing.
    if (rc == 0 && cmd != F_OFD_GETLK && lock_files_.count(fd) && at == 1) {
      // Locking again while held adds no change: lock, lock, unlock counts one.
      if (type == F_WRLCK && !in_change_) ++changes;
      in_change_ = type == F_WRLCK;
    }
    return rc;
  };
  calls.pwrite = [this, &real](int fd, const void* buf, std::size_t count, off_t at) {
    Write("pwrite", PathOf(fd));
    return real.pwrite(fd, buf, count, at);
  };
  calls.rename = [this, &real](const char* from, const char* to) {
    Write("rename", to);
    return real.rename(from, to);
  };
  calls.renameat2 = [this, &real](int from_dir, const char* from, int to_dir, const char* to,
                                  unsigned flags) {
    // Only the target is judged: CUSTOMER.NEW to CUSTOMER.MAS counts, CUSTOMER.MAS to CUSTOMER.BSN
    // does not.
    Write("rename", to);
    return real.renameat2(from_dir, from, to_dir, to, flags);
  };
  calls.link = [this, &real](const char* existing, const char* new_name) {
    Write("link", new_name);
    return real.link(existing, new_name);
  };
  calls.unlink = [this, &real](const char* path) {
    Write("unlink", path);
    return real.unlink(path);
  };
}

std::string ChangeWatch::PathOf(int fd) const {
  for (const auto& [open_fd, path] : open_) {
    if (open_fd == fd) return path;
  }
  // Matches no work-file ending, so a pwrite through an unknown descriptor counts as a books
  // write.
  return "?";
}

void ChangeWatch::Write(const char* what, const std::string& path) {
  if (!PartOfTheBooks(path)) return;
  if (in_change_) {
    ++marked_writes;
  } else {
    unmarked.push_back(std::string(what) + " " + path);
  }
}

}  // namespace velm::test
