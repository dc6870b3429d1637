// The companies of a search, handed to worker threads in the search's order and their results
// handed back in that same order. The search itself runs under a lock of its own, so that a
// worker reading the next folder never holds up the thread that gives results out, nor a worker
// that hands one in. How far the search may run ahead of what has been given out is bounded by
// the bytes the waiting results hold, not by their number: a slow company holds up no worker
// while the reports behind it are small, and the memory stays flat however many companies the
// tree holds.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "companies/company_search.h"

namespace velm::companies {

// What a result waiting to be given out holds: its report's bytes where it has a report (a
// string, or a struct whose `out` is one), its own size otherwise.
template <class Result>
std::size_t HeldBytes(const Result& r) {
  if constexpr (requires { r.out.capacity(); }) {
    return sizeof(Result) + r.out.capacity();
  } else if constexpr (requires { r.capacity(); }) {
    return sizeof(Result) + r.capacity();
  } else {
    return sizeof(Result);
  }
}

// A company a worker has taken: its place in the search's order, and whether the search has
// found something after it already.
struct TakenCompany {
  long seq;
  const Found* found;  // stays where it is until given out
  bool more;
};

template <class Result>
class OrderedWork {
 public:
  // At most `held_bytes` of results wait to be given out (one result always may), and at most
  // `most_ahead` companies are taken before the first of them is given out.
  OrderedWork(CompanySearch& search, std::size_t held_bytes, long most_ahead)
      : search_(search), held_limit_(held_bytes), most_ahead_(most_ahead) {}

  // The next company for a worker, or nothing once the search is through or the work stopped.
  // A folder that could not be read is queued with an empty result and not handed out. The
  // search is kept one step ahead, so that a worker knows whether another one would find work.
  std::optional<TakenCompany> Take() {
    std::unique_lock search_lock(search_m_);
    for (;;) {
      {
        std::unique_lock lock(m_);
        room_cv_.wait(lock, [&] { return stop_ || through_ || HasRoom(); });
        if (stop_ || through_) return std::nullopt;
      }
      // The search runs outside the lock the results are given out under.
      std::optional<Found> f = ahead_ ? std::move(ahead_) : search_.Next();
      ahead_.reset();
      if (f && f->what == Found::What::Company) ahead_ = search_.Next();
      std::unique_lock lock(m_);
      if (!f) {
        through_ = true;
        room_cv_.notify_all();
        ready_cv_.notify_all();
        return std::nullopt;
      }
      if (stop_) return std::nullopt;
      const long seq = next_seq_++;
      Item& item = pending_[seq];
      item.found = std::move(*f);
      if (item.found.what != Found::What::Company) {
        item.result.emplace();
        ready_cv_.notify_all();
        continue;
      }
      ++busy_;
      return TakenCompany{seq, &item.found, ahead_.has_value()};
    }
  }

  void Finish(long seq, Result result) {
    const std::size_t bytes = HeldBytes(result);
    std::lock_guard lock(m_);
    Item& item = pending_[seq];
    item.result.emplace(std::move(result));
    item.bytes = bytes;
    held_ += bytes;
    --busy_;
    ready_cv_.notify_all();
  }

  // No company is taken any more; those under way are finished and given out.
  void Stop() {
    std::lock_guard lock(m_);
    stop_ = true;
    room_cv_.notify_all();
    ready_cv_.notify_all();
  }

  // Whether each of the workers started so far is busy with a company.
  bool AllBusy(unsigned workers) {
    std::lock_guard lock(m_);
    return busy_ >= static_cast<long>(workers) && !stop_;
  }

  enum class Next { Ready, Waiting, Through };
  // The next result in the search's order, when it is in; waits at most `wait` for it.
  template <class Duration>
  Next GiveOut(Found& found, Result& result, Duration wait) {
    std::unique_lock lock(m_);
    ready_cv_.wait_for(lock, wait, [&] { return FirstReady() || Finished(); });
    if (FirstReady()) {
      auto it = pending_.find(next_out_);
      found = std::move(it->second.found);
      result = std::move(*it->second.result);
      held_ -= it->second.bytes;
      pending_.erase(it);
      ++next_out_;
      room_cv_.notify_all();
      return Next::Ready;
    }
    return Finished() ? Next::Through : Next::Waiting;
  }

 private:
  struct Item {
    Found found;
    std::optional<Result> result;
    std::size_t bytes = 0;
  };
  bool HasRoom() const {
    const long ahead = next_seq_ - next_out_;
    return ahead == 0 || (held_ < held_limit_ && ahead < most_ahead_);
  }
  bool FirstReady() const {
    auto it = pending_.find(next_out_);
    return it != pending_.end() && it->second.result;
  }
  bool Finished() const { return pending_.empty() && (through_ || stop_); }

  CompanySearch& search_;
  const std::size_t held_limit_;
  const long most_ahead_;
  std::mutex search_m_;  // taken before m_, never after it
  std::mutex m_;
  std::condition_variable room_cv_, ready_cv_;
  std::map<long, Item> pending_;  // taken from the search, not yet given out
  std::optional<Found> ahead_;    // found by the search, not yet taken (under search_m_)
  long next_seq_ = 0, next_out_ = 0, busy_ = 0;
  std::size_t held_ = 0;
  bool through_ = false, stop_ = false;
};

}  // namespace velm::companies
