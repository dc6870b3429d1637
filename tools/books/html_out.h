// A page written as it is made: one buffer of markup, the books' text escaped into it and their
// amounts formatted into it without a string per cell, handed to a file each time it fills (or
// kept whole, for a caller that wants the page as text).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velm::books {

class HtmlOut {
 public:
  // The page kept whole, for Take().
  HtmlOut();
  // The page written to `fd` (which stays the caller's) each time `block` bytes are held, and
  // at Finish().
  static constexpr std::size_t kBlock = 256u << 10;
  explicit HtmlOut(int fd, std::size_t block = kBlock);
  HtmlOut(const HtmlOut&) = delete;
  HtmlOut& operator=(const HtmlOut&) = delete;

  // Markup, as it stands.
  HtmlOut& Raw(std::string_view markup) {
    std::memcpy(Room(markup.size()), markup.data(), markup.size());
    used_ += markup.size();
    return *this;
  }
  HtmlOut& operator<<(std::string_view markup) { return Raw(markup); }
  // UTF-8 text, with & < > " ' escaped.
  HtmlOut& Text(std::string_view utf8);
  // A code page 437 field as the export gives it (tools/books/text_out.h FieldText), escaped.
  HtmlOut& Field(std::string_view cp437);
  // An amount as the screens show it; a value they show no cents of as its shortest number.
  HtmlOut& Amount(double amount);
  HtmlOut& Cents(std::int64_t cents);
  // The amount from its cents where it has them (CentsAsShown), else as Amount writes it.
  HtmlOut& Amount(double amount, const std::optional<std::int64_t>& cents);
  HtmlOut& Number(long long n);

  // Room for `bytes` more of what is kept whole, had at once.
  void Reserve(std::size_t bytes) { MakeRoom(bytes); }
  // Hands what is left to the file; false when any write to it failed.
  bool Finish();
  // The page, when it is kept whole: as written so far, and taken.
  std::string_view Written() const { return {buf_.get(), used_}; }
  std::string Take();

 private:
  // Room for n more bytes, at the end of what is written.
  char* Room(std::size_t n) { return used_ + n <= size_ ? buf_.get() + used_ : MakeRoom(n); }
  char* MakeRoom(std::size_t n);
  void Flush();

  std::unique_ptr<char[]> buf_;
  std::size_t size_ = 0, used_ = 0;
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace velm::books
