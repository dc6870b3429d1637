// The folders a search could not read, as the closing tables name them.
#include "companies/folders_not_read.h"

#include "platform/host_text.h"

namespace velm::companies {

// Prints each unread folder at once and keeps only the first 50 with their reasons, so a tree full
// of them cannot grow the closing table; Rows and Json read that list.
void FoldersNotRead::Add(const Found& f, const char* tool, std::FILE* err) {
  std::fprintf(err, "%s: the folder %s could not be read: %s\n", tool, VisibleUtf8(f.path).c_str(),
               VisibleUtf8(f.why).c_str());
  if (named.size() < kNamed) named.emplace_back(f.path, f.why);
  ++count;
}

std::string FoldersNotRead::Rows() const {
  std::string out;
  for (const auto& [path, why] : named) out += "      " + VisibleUtf8(path) + " (" + VisibleUtf8(why) + ")\n";
  // With 53 folders added, 50 are named and this row says 3 more.
  if (count > static_cast<long>(named.size()))
    out += "      ... and " + std::to_string(count - static_cast<long>(named.size())) + " more\n";
  return out;
}

// Lists the kept folders only; the full number is in count.
std::string FoldersNotRead::Json() const {
  std::string out = "[";
  for (std::size_t i = 0; i < named.size(); ++i) {
    out += (i ? ", {" : "{") + std::string("\"path\": ") + JsonString(named[i].first) +
           ", \"why\": " + JsonString(named[i].second) + "}";
  }
  return out + "]";
}

}  // namespace velm::companies
