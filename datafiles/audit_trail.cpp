// The audit trail: its lines written, read, chained and settled.
#include "datafiles/audit_trail.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <span>

#include "datafiles/file_presence.h"
#include "datafiles/system_file.h"
#include "datafiles/unpost_journal.h"
#include "platform/record_read.h"
#include "platform/version.h"

namespace velm {
namespace {

// Appends JSON lines to a trail file and reads them back, each new line carrying the digest of the
// line before it and one of its own text. A change writes a "begin" entry with the digests of its
// files before and after, then an "end" entry that names the begin's digest and the resulting
// states. When the end is lacking, SettleOpenChange compares the files as they stand with both
// sets of digests and writes the end itself. Writing goes through AppendTrailEntry, which works
// out the link from the end of the file, so the last digest need not be kept between calls.
constexpr char kSealKey[] = ",\"line\":\"";
// sizeof counts the closing NUL, so one is taken off: 9 characters remain, and the whole seal is 9
// + 64 + 2 = 75 characters long.
constexpr std::size_t kSealKeyLength = sizeof kSealKey - 1;
// What follows the body of a sealed line: the key, 64 digits, the closing quote and brace.
constexpr std::size_t kSealLength = kSealKeyLength + kDigestHexLength + 2;
// Stands as "prev" in the first line of a trail. VerifyChain expects it there, so a first line
// that links to something else shows that lines before it are gone.
const std::string kNoLineBefore(kDigestHexLength, '0');
// ReadTrail holds the whole trail in memory, so a trail longer than this is neither read nor added
// to; one of exactly this length is still accepted.
constexpr std::int64_t kLongestTrail = std::int64_t{1} << 30;

// Upper-case digits are refused, so a digest has one spelling and can be compared as plain text.
bool IsHexDigest(std::string_view s) {
  return s.size() == kDigestHexLength && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The line's own digest when its text carries the one of its body.
std::optional<std::string> SealOf(std::string_view text) {
  // The length test asks for at least one byte of body and keeps the unsigned subtraction below
  // from wrapping: a text of 75 characters is refused, one of 76 goes on to the next tests.
  if (text.size() < kSealLength + 1 || text.substr(text.size() - 2) != "\"}") return std::nullopt;
  const std::size_t at = text.size() - kSealLength;
  if (text.substr(at, kSealKeyLength) != kSealKey) return std::nullopt;
  const std::string_view digest = text.substr(at + kSealKeyLength, kDigestHexLength);
  // The digest covers what stands before the seal key, "prev" included, so a change to the body or
  // to its link makes the line unsealed.
  if (!IsHexDigest(digest) || Sha256Hex(text.substr(0, at)) != digest) return std::nullopt;
  return std::string(digest);
}

TrailLine LineOf(long number, std::string text) {
  TrailLine line;
  line.number = number;
  line.text = std::move(text);
  std::optional<TrailJson> json = TrailJson::Parse(line.text);
  if (json && json->kind() == TrailJson::Kind::Object) line.json = std::move(json);
  // A matching digest is not enough: the text must also parse as a JSON object. Code that finds
  // `sealed` set may therefore dereference `json`, as SettleOpenChange does.
  if (const std::optional<std::string> seal = SealOf(line.text); seal && line.json) {
    line.sealed = true;
    line.digest = *seal;
  }
  return line;
}

// Changes the letters a to z alone, whatever the locale; other bytes of a DOS name stay as they
// are.
std::string UpperName(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsTornLineEvent(const TrailLine& l) {
  return l.sealed && l["entry"].Str() == "event" && l["change"].Str() == "torn-line";
}

// Writes `bytes` at byte `at` of the file: single bytes up to a boundary, then whole blocks.
bool WriteAt(DosFile& file, std::int64_t at, std::string_view bytes) {
  // Records count from 1 and are as long as the span handed over, so a byte's record number is its
  // offset + 1. For 600 bytes at 1000, 24 single bytes reach 1024, one block goes out as record
  // 1024 / 512 + 1 = 3, and the last 64 bytes go singly. Bytes written before a failure are not
  // taken back.
  constexpr std::int64_t kAlign = 512;
  const auto span = [&](std::size_t from, std::size_t n) {
    return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()) + from, n);
  };
  std::size_t done = 0;
  while (done < bytes.size() && (at + static_cast<std::int64_t>(done)) % kAlign != 0) {
    if (!file.WriteRecord(static_cast<long>(at + static_cast<std::int64_t>(done)) + 1, span(done, 1)))
      return false;
    ++done;
  }
  while (bytes.size() - done >= static_cast<std::size_t>(kAlign)) {
    const std::int64_t n = (at + static_cast<std::int64_t>(done)) / kAlign + 1;
    if (!file.WriteRecord(static_cast<long>(n), span(done, static_cast<std::size_t>(kAlign)))) return false;
    done += static_cast<std::size_t>(kAlign);
  }
  for (; done < bytes.size(); ++done) {
    if (!file.WriteRecord(static_cast<long>(at + static_cast<std::int64_t>(done)) + 1, span(done, 1)))
      return false;
  }
  return true;
}

// Bytes [from, to) of the open file.
std::optional<std::string> ReadBytes(DosFile& file, std::int64_t from, std::int64_t to) {
  std::string out;
  constexpr std::int64_t kBlock = 64 * 1024;
  std::vector<unsigned char> block(static_cast<std::size_t>(kBlock));
  // Reading starts at the block boundary at or below `from`, because ReadRecord addresses whole
  // blocks. For bytes 100000 to 140000 the blocks at 65536 and 131072 are read: the first gives
  // 31072 bytes after skipping 34464, the second its first 8928.
  for (std::int64_t at = from - from % kBlock; at < to; at += kBlock) {
    const std::size_t got = file.ReadRecord(at / kBlock + 1, block);
    const std::int64_t want = std::min(kBlock, to - at);
    // A block shorter than expected gives nothing at all, so a caller does not mistake part of the
    // range for the whole.
    if (static_cast<std::int64_t>(got) < want) return std::nullopt;
    const std::int64_t skip = std::max<std::int64_t>(0, from - at);
    out.append(reinterpret_cast<const char*>(block.data()) + skip, static_cast<std::size_t>(want - skip));
  }
  return out;
}

// Line numbers count from 1, and an empty line keeps its number. "a\nb\n" gives two lines and
// leaves `cut` alone; "a\nb" gives the same two and sets it. `cut` is not cleared here, so the
// caller passes it in as false.
std::vector<TrailLine> SplitLines(std::string_view all, bool& cut) {
  std::vector<TrailLine> lines;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t end = all.find('\n', at);
    if (end == std::string_view::npos) {
      lines.push_back(LineOf(static_cast<long>(lines.size()) + 1, std::string(all.substr(at))));
      cut = true;
      break;
    }
    lines.push_back(LineOf(static_cast<long>(lines.size()) + 1, std::string(all.substr(at, end - at))));
    at = end + 1;
  }
  return lines;
}

// One line's text: the envelope, the members, the link to the line before and the seal.
std::string LineText(const TrailWriter& writer, std::string_view entry, std::string_view change,
                     const TrailJson& members, const std::string& prev) {
  TrailJson line = TrailJson::Object();
  line.Put("trail", TrailJson::Number(std::int64_t{kTrailFormat}));
  // A writer whose clock is empty gets the system time.
  line.Put("when", TrailJson::Text(UtcIso8601(writer.clock ? writer.clock() : std::time(nullptr))));
  line.Put("program", TrailJson::Text(writer.program));
  line.Put("version", TrailJson::Text(writer.version));
  line.Put("login", TrailJson::Text(VisibleHost(writer.who.login)));
  line.Put("uid", TrailJson::Number(std::int64_t{writer.who.uid}));
  line.Put("host", TrailJson::Text(VisibleHost(writer.who.host)));
  line.Put("pid", TrailJson::Number(std::int64_t{writer.who.pid}));
  line.Put("entry", TrailJson::Text(entry));
  line.Put("change", TrailJson::Text(change));
  for (const auto& [key, value] : members.Members()) line.Put(key, value);
  line.Put("prev", TrailJson::Text(prev));
  std::string body = line.Dump();
  body.pop_back();  // the closing brace: the seal goes in front of it
  // The digest is taken over the text without its closing brace, the same bytes SealOf hashes
  // again: for {"a":1} that is {"a":1 and the seal then follows with its own brace. Anything put
  // after the seal would make the line unsealed.
  const std::string seal = Sha256Hex(body);
  return body + kSealKey + seal + "\"}";
}

}  // namespace

std::string TrailFileName(const std::string& data_path_prefix) { return data_path_prefix + kTrailDosName; }

// Just the exact value 1 counts; an unset variable, an empty one or another text leaves the trail
// required.
bool NoTrailWanted() {
  const char* v = std::getenv("VELM_NO_TRAIL");
  return v != nullptr && std::string_view(v) == "1";
}

// The clock is stored as a function that LineText calls for each line, so the begin and the end of
// one change carry their own times.
TrailWriter TrailWriter::For(std::string program) {
  return TrailWriter{std::move(program), kVersion, ThisOperator(), [] { return std::time(nullptr); }};
}

// A file that was not read is written as a default value instead of an object with size 0.
// DigestOfJson accepts objects alone and gives a FileDigest in its initial state for the rest, so
// why the file was not read is not kept.
TrailJson DigestJson(const FileDigest& d) {
  if (!d.Read()) return TrailJson();
  TrailJson j = TrailJson::Object();
  j.Put("size", TrailJson::Number(d.size));
  j.Put("sha256", TrailJson::Text(d.sha256));
  return j;
}

FileDigest DigestOfJson(const TrailJson& j) {
  FileDigest d;
  if (j.kind() != TrailJson::Kind::Object) return d;
  d.state = FileDigest::State::Read;
  d.size = j["size"].Int();
  d.sha256 = j["sha256"].Str();
  return d;
}

namespace {

void PutName(TrailJson& j, const std::string& file, bool package_folder) {
  j.Put("file", TrailJson::Text(VisibleDos(file)));
  // The folder is written for the package folder alone; a missing "folder" means the data folder
  // when TouchOfJson and StateOfJson read it back.
  if (package_folder) j.Put("folder", TrailJson::Text("package"));
}

}  // namespace

TrailJson TouchJson(const TrailTouch& t) {
  TrailJson j = TrailJson::Object();
  PutName(j, t.file, t.package_folder);
  // A record number above 0 marks a change of one record: the digests of that record then take the
  // place of those of the file, and the two forms are not mixed in one item.
  if (t.record > 0) {
    j.Put("record", TrailJson::Number(std::int64_t{t.record}));
    j.Put("record_length", TrailJson::Number(static_cast<std::int64_t>(t.record_length)));
    j.Put("record_before", TrailJson::Text(t.record_before));
    j.Put("record_after", TrailJson::Text(t.record_after));
    return j;
  }
  j.Put("before", DigestJson(t.before));
  j.Put("after", DigestJson(t.after));
  return j;
}

// Has the same two forms as TouchJson but tells one side, the state after; StateOfJson reads it
// back.
TrailJson StateJson(const TrailState& s) {
  TrailJson j = TrailJson::Object();
  PutName(j, s.file, s.package_folder);
  if (s.record > 0) {
    j.Put("record", TrailJson::Number(std::int64_t{s.record}));
    j.Put("record_length", TrailJson::Number(static_cast<std::int64_t>(s.record_length)));
    j.Put("record_after", TrailJson::Text(s.record_after));
    return j;
  }
  j.Put("after", DigestJson(s.after));
  return j;
}

// An item that is no object or names no file gives nothing, and the callers pass over it.
std::optional<TrailTouch> TouchOfJson(const TrailJson& j) {
  if (j.kind() != TrailJson::Kind::Object || j["file"].Str().empty()) return std::nullopt;
  TrailTouch t;
  t.file = BytesOfVisible(j["file"].Str());
  t.package_folder = j["folder"].Str() == "package";
  t.before = DigestOfJson(j["before"]);
  t.after = DigestOfJson(j["after"]);
  t.record = static_cast<long>(j["record"].Int());
  // A negative length would turn into a huge size_t, so it becomes 0, which RecordDigestNow
  // refuses before reading.
  t.record_length = static_cast<std::size_t>(std::max<std::int64_t>(0, j["record_length"].Int()));
  t.record_before = j["record_before"].Str();
  t.record_after = j["record_after"].Str();
  return t;
}

std::optional<TrailState> StateOfJson(const TrailJson& j) {
  if (j.kind() != TrailJson::Kind::Object || j["file"].Str().empty()) return std::nullopt;
  TrailState s{BytesOfVisible(j["file"].Str()), j["folder"].Str() == "package", DigestOfJson(j["after"])};
  s.record = static_cast<long>(j["record"].Int());
  s.record_length = static_cast<std::size_t>(std::max<std::int64_t>(0, j["record_length"].Int()));
  s.record_after = j["record_after"].Str();
  return s;
}

namespace {

// The digest of record n of the file as it stands; nothing when it cannot be read whole.
std::optional<std::string> RecordDigestNow(DosFiles& files, const std::string& name, long n,
                                           std::size_t length) {
  if (n < 1 || length == 0 || !files.Exists(name).There()) return std::nullopt;
  const RecordRead read = ReadOneRecord(files, name, n, length);
  if (read.state == RecordState::Failed) return std::nullopt;
  // A file cut short of the record holds another record than the one recorded.
  return read.Whole() ? Sha256Hex(read.bytes) : std::string("short");
}

}  // namespace

// Gives true or false when the file could be compared with the recorded state, and nothing when it
// could not be read; a caller must keep the last apart from false.
std::optional<bool> StateHolds(DosFiles& files, const std::string& data_path_prefix,
                               const TrailState& state) {
  const std::string name = TrailedFileName(data_path_prefix, state.file, state.package_folder);
  if (state.record > 0) {
    // A missing file is a plain no. Without this test RecordDigestNow would give nothing for it,
    // and the answer would be that it cannot be told.
    if (files.Exists(name).Missing()) return false;
    const std::optional<std::string> now = RecordDigestNow(files, name, state.record, state.record_length);
    if (!now) return std::nullopt;
    return *now == state.record_after;
  }
  const FileDigest now = DigestOfFile(files, name);
  if (now.state == FileDigest::State::Unreadable) return std::nullopt;
  return now.SameAs(state.after);
}

std::string TrailedFileName(const std::string& data_path_prefix, const std::string& file,
                            bool package_folder) {
  return package_folder ? file : data_path_prefix + file;
}

const TrailJson& TrailLine::operator[](std::string_view key) const {
  // The result is a reference, so the value given for a line without JSON has to outlive the call.
  static const TrailJson null;
  return json ? (*json)[key] : null;
}

TrailRead ReadTrail(DosFiles& files, const std::string& trail_name) {
  const Existence found = files.Exists(trail_name);
  if (!found.There()) return ReadOfFileNotThere<TrailRead>(found);
  TrailRead read;
  // Set before the file is opened, so that the early returns below report an unreadable trail; it
  // becomes Read after the bytes are in and the close has succeeded.
  read.state = TrailRead::State::Unreadable;
  auto file = files.Open(trail_name, OpenMode::Input);
  if (!file) return read;
  const std::int64_t length = file->Length();
  std::optional<std::string> all;
  if (length >= 0 && length <= kLongestTrail) all = ReadBytes(*file, 0, length);
  // Closed before the result of the read is looked at, so a failed read closes the file too.
  const bool closed = file->Close();
  if (!all || !closed) {
    read.reason = length > kLongestTrail ? "It is longer than 1 GiB" : "It could not be read";
    return read;
  }
  read.state = TrailRead::State::Read;
  read.lines = SplitLines(*all, read.cut);
  return read;
}

ChainVerdict VerifyChain(const TrailRead& trail) {
  ChainVerdict v;
  // Holds the digest that the next line must carry as "prev". The walk ends at the first fault,
  // since the links after it prove nothing more; torn lines that were told are collected and
  // passed over.
  std::string prev = kNoLineBefore;
  const auto& lines = trail.lines;
  const auto n = [](long i) { return "line " + std::to_string(i); };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TrailLine& l = lines[i];
    const bool last = i + 1 == lines.size();
    if (!l.sealed) {
      // A line a stop cut short, ended and told by the next start's event.
      if (!last && IsTornLineEvent(lines[i + 1]) && lines[i + 1]["line"].Int() == l.number &&
          lines[i + 1]["prev"].Str() == prev) {
        v.torn.push_back({l.number, n(l.number) + " was cut short by a stop while it was written (" +
                                        n(l.number + 1) + " says so)"});
        continue;
      }
      if (last && trail.cut) {
        v.broken = TrailFault{l.number, n(l.number) + " is cut short: the trail ends inside it"};
      } else if (!l.json) {
        v.broken = TrailFault{l.number, n(l.number) + " is not an entry of the trail: it is no JSON object"};
      } else {
        v.broken =
            TrailFault{l.number, n(l.number) + " has been changed: its digest is not that of its text"};
      }
      return v;
    }
    // The kind is tested beside the value, so a format number written as text is refused as well.
    if (l["trail"].Int() != kTrailFormat || l["trail"].kind() != TrailJson::Kind::Number) {
      v.broken = TrailFault{l.number, n(l.number) + " is of a trail format this version does not know"};
      return v;
    }
    if (l["prev"].Str() != prev) {
      v.broken = TrailFault{
          l.number, i == 0 ? n(1) + " is not the trail's first line: the lines before it were removed"
                           : n(l.number) + " does not follow " + n(l.number - 1) +
                                 ": a line was removed, added or moved between them"};
      return v;
    }
    // Reached when the last line's seal and link hold and just the line end is lacking. The next
    // append supplies that line end and writes no event, as EndOfTornLine shows.
    if (last && trail.cut) {
      v.broken = TrailFault{l.number, n(l.number) + " is cut short: it lacks its line end"};
      return v;
    }
    prev = l.digest;
  }
  return v;
}

const TrailLine* OpenChange(const TrailRead& trail) {
  for (auto it = trail.lines.rbegin(); it != trail.lines.rend(); ++it) {
    if (!it->sealed || IsTornLineEvent(*it)) continue;
    return (*it)["entry"].Str() == "begin" ? &*it : nullptr;
  }
  return nullptr;
}

const char* OutcomeName(TrailOutcome o) {
  switch (o) {
    case TrailOutcome::Done: return "done";
    case TrailOutcome::NotMade: return "not-made";
    case TrailOutcome::Neither: return "neither";
  }
  return "neither";
}

OpenJudged JudgeOpenChange(DosFiles& files, const std::string& data_path_prefix, const TrailJson& begin) {
  OpenJudged j;
  // Both start true and are cleared by the first file that does not match that side.
  bool all_after = true, all_before = true;
  for (const TrailJson& item : begin["files"].Items()) {
    const std::optional<TrailTouch> t = TouchOfJson(item);
    if (!t) continue;
    const std::string name = TrailedFileName(data_path_prefix, t->file, t->package_folder);
    bool after = false, before = false;
    TrailState state{t->file, t->package_folder, {}, t->record, t->record_length, ""};
    if (t->record > 0) {
      const std::optional<std::string> now = RecordDigestNow(files, name, t->record, t->record_length);
      // An unread record leaves both flags false, so its file also goes into `differ` and the
      // outcome is not to be relied on. The caller must look at `unreadable` first, as
      // SettleOpenChange does.
      if (!now) {
        j.unreadable = true;
      } else {
        after = *now == t->record_after;
        before = *now == t->record_before;
        // The state kept is the one found now, not the one the begin announced, so the end entry
        // tells the files as they really stand.
        state.record_after = *now;
      }
    } else {
      const FileDigest now = DigestOfFile(files, name);
      if (now.state == FileDigest::State::Unreadable) j.unreadable = true;
      after = now.SameAs(t->after);
      before = now.SameAs(t->before);
      state.after = now;
    }
    all_after = all_after && after;
    all_before = all_before && before;
    if (!after && !before) j.differ.push_back(t->file);
    j.now.push_back(std::move(state));
  }
  // These files are digested and recorded but have no say in the outcome; one that cannot be read
  // still sets `unreadable`.
  for (const TrailJson& item : begin["also"].Items()) {
    const std::optional<TrailState> s = StateOfJson(item);
    if (!s) continue;
    const FileDigest now = DigestOfFile(files, TrailedFileName(data_path_prefix, s->file, s->package_folder));
    if (now.state == FileDigest::State::Unreadable) j.unreadable = true;
    j.now.push_back({s->file, s->package_folder, now});
  }
  // After is tested first, so a change whose files have the same digests before and after counts
  // as done. One file as after and another as before gives Neither.
  j.outcome = all_after ? TrailOutcome::Done : all_before ? TrailOutcome::NotMade : TrailOutcome::Neither;
  return j;
}

std::vector<RecordedState> LastRecordedStates(const TrailRead& trail) {
  // By folder and upper-case name: the file's whole state, and the records changed since it.
  struct Known {
    std::optional<RecordedState> whole;
    std::map<long, RecordedState> records;
  };
  std::vector<std::string> order;
  std::map<std::string, Known> known;
  for (const TrailLine& l : trail.lines) {
    // A begin tells what is about to happen, not what a file has become, so states are taken from
    // the other sealed entries.
    if (!l.sealed || l["entry"].Str() == "begin") continue;
    for (const TrailJson& item : l["files"].Items()) {
      const std::optional<TrailState> s = StateOfJson(item);
      if (!s) continue;
      // The prefix keeps files of one name in the two folders apart, and upper case brings
      // customer.mas and CUSTOMER.MAS together.
      const std::string key = (s->package_folder ? "P:" : "D:") + UpperName(s->file);
      // Must come before known[key], which creates the entry; after it each key would seem known
      // and `order` would stay empty.
      if (!known.count(key)) order.push_back(key);
      Known& k = known[key];
      RecordedState r{*s, l.number, l["when"].Str(), l["program"].Str()};
      if (s->record > 0) {
        k.whole.reset();  // the file as a whole is no longer known
        k.records[s->record] = std::move(r);
      } else {
        k.records.clear();
        k.whole = std::move(r);
      }
    }
  }
  std::vector<RecordedState> states;
  for (const std::string& key : order) {
    const Known& k = known[key];
    if (k.whole) states.push_back(*k.whole);
    // The map gives the records of a file in rising order of their numbers.
    for (const auto& [n, r] : k.records) states.push_back(r);
  }
  return states;
}

namespace {

// The trail opened to be added to: created new, never through a link, when it is not there;
// one that is there is only ever added to. A trail made now is the books' as much as their
// master is: it takes the master's permissions, owner and group (or the system file's), so
// that whoever may change the books may write their trail too, whoever ran first.
std::unique_ptr<DosFile> OpenTrailToAppend(DosFiles& files, const std::string& data_path_prefix,
                                           const std::string& name, bool there) {
  auto file = files.Open(name, there ? OpenMode::Existing : OpenMode::New);
  if (!file || there) return file;
  // The first of the two that is there is taken; when neither is, the trail keeps the permissions
  // it was created with.
  for (const std::string& like : {CustomerFileName(data_path_prefix), std::string(kSystemFileName)}) {
    if (files.Exists(like).There()) {
      files.TakePermissions(name, like);
      break;
    }
  }
  return file;
}

// As little of the end of the trail as holds its last line whole (all of it when the last
// line is all there is); empty when it could not be read.
std::optional<std::string> TailHoldingLastLine(DosFile& file, std::int64_t length) {
  // Takes 64 KiB, then 256 KiB, then 1 MiB and so on, so a long trail is not read whole for one
  // link. It ends at the latest when `from` reaches 0.
  for (std::int64_t take = 64 * 1024;; take *= 4) {
    const std::int64_t from = std::max<std::int64_t>(0, length - take);
    std::optional<std::string> tail = ReadBytes(file, from, length);
    if (!tail) return std::nullopt;
    // back() needs a tail that is not empty; EndOfTrail deals with a length of 0 before it calls
    // this. The line end that closes the last line is left out of the search, since just an
    // earlier one proves that the line begins within the tail.
    const std::size_t body_end = tail->back() == '\n' ? tail->size() - 1 : tail->size();
    if (from == 0 || tail->rfind('\n', body_end == 0 ? 0 : body_end - 1) != std::string::npos) return tail;
  }
}

// The digest the next line links to, of the last line of a tail that ends with a line end.
std::string DigestOfLastLine(const std::string& tail) {
  // In "ab\ncd\n" the closing line end is at 5, the search from 4 finds the one at 2, and the last
  // line is "cd" from 3.
  const std::size_t end = tail.size() - 1;
  const std::size_t found = end == 0 ? std::string::npos : tail.rfind('\n', end - 1);
  const std::size_t start = found == std::string::npos ? 0 : found + 1;
  const TrailLine last = LineOf(0, tail.substr(start, end - start));
  // A last line without a valid seal is linked by the digest of its whole text, so the new entry
  // still has something definite to follow.
  return last.sealed ? last.digest : Sha256Hex(last.text);
}

// What goes in front of the new entry, and the digest it links to.
struct TrailEnd {
  std::string bytes;
  std::string prev = kNoLineBefore;
};

// A stop cut the last line short: it is ended, and the event that names it chains to the last
// whole line before it.
TrailEnd EndOfTornLine(const TrailWriter& writer, const std::vector<TrailLine>& lines) {
  // This line end closes the torn line; without it the new entry would run on in the same line and
  // neither would parse.
  TrailEnd end{"\n"};
  const TrailLine& torn = lines.back();
  if (torn.sealed) {
    end.prev = torn.digest;  // whole but for its line end
    return end;
  }
  // Starts at the line before the torn one and passes over empty lines. When nothing is found,
  // `prev` stays that of a trail's first line.
  for (auto it = lines.rbegin() + 1; it != lines.rend(); ++it) {
    if (it->sealed) {
      end.prev = it->digest;
      break;
    }
    if (!it->text.empty()) {
      end.prev = Sha256Hex(it->text);
      break;
    }
  }
  TrailJson event = TrailJson::Object();
  event.Put("line", TrailJson::Number(std::int64_t{torn.number}));
  event.Put("bytes", TrailJson::Number(static_cast<std::int64_t>(torn.text.size())));
  const std::string text = LineText(writer, "event", "torn-line", event, end.prev);
  end.bytes += text + "\n";
  end.prev = *SealOf(text);
  return end;
}

// How the trail of `length` bytes ends, for the entry that follows; empty when it could not be
// read.
std::optional<TrailEnd> EndOfTrail(DosFile& file, std::int64_t length, const TrailWriter& writer) {
  if (length == 0) return TrailEnd{};
  const std::optional<std::string> tail = TailHoldingLastLine(file, length);
  if (!tail) return std::nullopt;
  if (tail->back() == '\n') return TrailEnd{"", DigestOfLastLine(*tail)};
  // The event needs the number of the torn line, so the trail is read from the start to count its
  // lines; an append after a whole last line makes do with the tail.
  const std::optional<std::string> all = ReadBytes(file, 0, length);
  if (!all) return std::nullopt;
  bool cut = false;
  return EndOfTornLine(writer, SplitLines(*all, cut));
}

}  // namespace

TrailWritten AppendTrailEntry(DosFiles& files, const std::string& data_path_prefix, const TrailWriter& writer,
                              std::string_view entry, std::string_view change, const TrailJson& members) {
  TrailWritten w;
  const std::string name = TrailFileName(data_path_prefix);
  const Existence found = files.Exists(name);
  // A trail whose presence cannot be told is not taken for a missing one, which would have it
  // created anew.
  if (found.Unreadable()) {
    w.reason = found.reason;
    return w;
  }
  auto file = OpenTrailToAppend(files, data_path_prefix, name, found.There());
  if (!file) {
    w.reason = "It could not be opened";
    return w;
  }
  // Closes the file on the ways out between the open and the final close, which reports its own
  // failure.
  const auto fail = [&](const char* why) {
    file->Close();
    w.reason = why;
    return w;
  };
  const std::int64_t length = file->Length();
  if (length < 0 || length > kLongestTrail) return fail("It could not be read");
  std::optional<TrailEnd> end = EndOfTrail(*file, length, writer);
  if (!end) return fail("It could not be read");
  const std::string text = LineText(writer, entry, change, members, end->prev);
  // The line end and event for a torn line, the new entry and its own line end go out as one run
  // of bytes at the old end of the file. If a stop cuts the run short, the next append finds a
  // torn last line and deals with it.
  if (!WriteAt(*file, length, end->bytes + text + "\n") || !file->Flush())
    return fail("It could not be written");
  // A trail made just now gets its name on disk with the change's own names: every change
  // flushes this folder (the swap, UNPOST's journal) before it takes effect.
  if (!file->Close()) {
    w.reason = "It could not be written";
    return w;
  }
  // Set after write, flush and close have succeeded, so a digest is handed out just for an entry
  // that was written in full. SealOf finds the seal here because LineText has just made it.
  w.written = true;
  w.digest = *SealOf(text);
  return w;
}

// Looks for the last purge begin, then reads the lines after it for its end and for later changes
// of the master. The result holds either the begin, pointing into `trail.lines`, or a refusal for
// the operator.
PurgeToUndo LastPurgeToUndo(const TrailRead& trail) {
  PurgeToUndo u;
  const auto minute = [](const std::string& when) {
    return when.size() >= 16 ? when.substr(0, 10) + " " + when.substr(11, 5) : when;
  };
  // An undo closed as not made (stopped before its swap, or its swap refused) changed nothing:
  // the purge before it may still be taken back, and its lines name the master in vain.
  std::set<std::string> undos_not_made;
  for (const TrailLine& l : trail.lines) {
    if (l.sealed && l["entry"].Str() == "end" && l["change"].Str() == "undo-purge" &&
        l["outcome"].Str() == "not-made") {
      undos_not_made.insert(l["begun"].Str());
    }
  }
  const auto not_made = [&](const TrailLine& l) {
    // The first test matches the begin of such an undo by its own digest, the second its end by
    // the digest it names, so both lines drop out.
    return undos_not_made.contains(l.digest) || undos_not_made.contains(l["begun"].Str());
  };
  const TrailLine* last = nullptr;
  for (const TrailLine& l : trail.lines) {
    if (l.sealed && l["program"].Str() == "ACCTPURG" && l["entry"].Str() == "begin" && !not_made(l)) {
      last = &l;
    }
  }
  if (last == nullptr) {
    u.refusal = "No Purge Is Recorded In The Audit Trail";
    return u;
  }
  const std::string of = "The Purge Of " + minute((*last)["when"].Str());
  // Undos that were not made are already left out, so a last ACCTPURG begin that is no purge is
  // taken for an undo that stands.
  if ((*last)["change"].Str() != "purge") {
    u.refusal = "The Last Purge Has Been Undone Already";
    return u;
  }
  const TrailLine* end = nullptr;
  for (const TrailLine& l : trail.lines) {
    if (l.number <= last->number || !l.sealed || not_made(l)) continue;
    // The purge's own end names the master too. It is set aside here, or the test below would take
    // it for a later change and refuse the purge its undo.
    if (end == nullptr && l["entry"].Str() == "end" && l["begun"].Str() == last->digest) {
      end = &l;
      continue;
    }
    // A later change of the master: an unposting, or any entry that names it.
    bool touches = l["change"].Str() == "unpost";
    for (const TrailJson& f : l["files"].Items()) {
      // A CUSTOMER.MAS in the package folder is another file than the books' master and does not
      // count.
      touches = touches || (f["folder"].Str() != "package" &&
                            UpperName(BytesOfVisible(f["file"].Str())) == "CUSTOMER.MAS");
    }
    if (touches && l["change"].Str() != "torn-line") {
      u.refusal = l["program"].Str() + " Has Changed The Master Since " + of;
      return u;
    }
  }
  // Reached when no later entry touched the master. The begin is handed out just when its end was
  // found and says "done".
  if (end == nullptr) {
    u.refusal = of + " Was Never Closed In The Audit Trail";
  } else if ((*end)["outcome"].Str() != "done") {
    u.refusal = of + " Was Not Made";
  } else {
    u.begin = last;
  }
  return u;
}

TrailJson RemovedCustomerJson(long record, const CustomerRecord& customer) {
  TrailJson j = TrailJson::Object();
  j.Put("record", TrailJson::Number(std::int64_t{record}));
  j.Put("id", TrailJson::Text(VisibleDos(customer.Id)));
  j.Put("name", TrailJson::Text(VisibleDos(customer.Name)));
  j.Put("total_account", TrailJson::Number(TotalAccount(customer)));
  return j;
}

TrailChange::TrailChange(DosFiles& files, std::string data_path_prefix, const TrailWriter& writer,
                         std::string change, TrailJson what, std::vector<TrailTouch> touches,
                         std::vector<TrailState> also)
    : files_(files),
      prefix_(std::move(data_path_prefix)),
      writer_(writer),
      change_(std::move(change)),
      touches_(std::move(touches)),
      also_(std::move(also)) {
  // The begin entry is written by the constructor, so the object has to be made before the files
  // are changed. The lists are read from the members because the parameters have been moved from.
  TrailJson members = TrailJson::Object();
  members.Put("what", std::move(what));
  TrailJson list = TrailJson::Array();
  for (const TrailTouch& t : touches_) list.Push(TouchJson(t));
  members.Put("files", std::move(list));
  if (!also_.empty()) {
    TrailJson backups = TrailJson::Array();
    for (const TrailState& s : also_) backups.Push(StateJson(s));
    members.Put("also", std::move(backups));
  }
  const TrailWritten w = AppendTrailEntry(files_, prefix_, writer_, "begin", change_, members);
  opened_ = w.written;
  begun_ = w.digest;
  reason_ = w.reason;
  // True when the begin could not be written but the operator asked to go on without a trail;
  // without that request a failed begin leaves both this and `opened_` false.
  without_ = !opened_ && NoTrailWanted();
}

namespace {

TrailJson EndMembers(const std::string& begun, TrailOutcome outcome, std::string_view by,
                     const std::vector<TrailState>& states) {
  TrailJson members = TrailJson::Object();
  members.Put("begun", TrailJson::Text(begun));
  members.Put("outcome", TrailJson::Text(OutcomeName(outcome)));
  members.Put("by", TrailJson::Text(by));
  TrailJson list = TrailJson::Array();
  for (const TrailState& s : states) list.Push(StateJson(s));
  members.Put("files", std::move(list));
  return members;
}

}  // namespace

bool TrailChange::Close(TrailOutcome outcome) {
  // Without a begin there is nothing to end, and a second call writes no second end. `closed_` is
  // set before the append, so a failed end is not tried again by this object.
  if (!opened_ || closed_) return opened_;
  closed_ = true;
  std::vector<TrailState> states;
  for (const TrailTouch& t : touches_) {
    const bool done = outcome == TrailOutcome::Done;
    // The states come from the digests given at the start, not from reading the files again, so
    // the caller must pass the outcome that really came about.
    states.push_back({t.file, t.package_folder, done ? t.after : t.before, t.record, t.record_length,
                      done ? t.record_after : t.record_before});
  }
  // The files of `also_` are listed as states when the change was done; otherwise the end leaves
  // them out.
  if (outcome == TrailOutcome::Done) states.insert(states.end(), also_.begin(), also_.end());
  return AppendTrailEntry(files_, prefix_, writer_, "end", change_,
                          EndMembers(begun_, outcome, "the change", states))
      .written;
}

TrailWritten CloseOpenChange(DosFiles& files, const std::string& data_path_prefix, const TrailWriter& writer,
                             const TrailLine& begin, TrailOutcome outcome, std::string_view by,
                             const std::vector<TrailState>& states) {
  // The end names the begin by its digest, so `begin` has to be a sealed line, as OpenChange
  // returns it.
  return AppendTrailEntry(files, data_path_prefix, writer, "end", begin["change"].Str(),
                          EndMembers(begin.digest, outcome, by, states));
}

TrailSettled SettleOpenChange(DosFiles& files, const std::string& data_path_prefix,
                              const TrailWriter& writer) {
  TrailSettled s;
  // A data folder that does not map holds no books, and no trail of them.
  if (files.CheckName(data_path_prefix)) return s;
  const TrailRead trail = ReadTrail(files, TrailFileName(data_path_prefix));
  if (trail.state == TrailRead::State::Missing) return s;
  if (trail.state == TrailRead::State::Unreadable) {
    s.result = TrailSettled::Result::NotRead;
    s.reason = trail.reason;
    return s;
  }
  const TrailLine* open = OpenChange(trail);
  if (open == nullptr) return s;
  s.change = (*open)["change"].Str();
  s.program = (*open)["program"].Str();
  s.when = (*open)["when"].Str();
  // An unposting whose journal stands is UNPOST's start's to complete.
  if (s.change == "unpost" && !files.Exists(JournalFileName(data_path_prefix)).Missing()) return s;
  const OpenJudged judged = JudgeOpenChange(files, data_path_prefix, *open->json);
  // Tested before the outcome is used. No end is written, so the change stays open and a later
  // start judges it again.
  if (judged.unreadable) {
    s.result = TrailSettled::Result::NotRead;
    s.reason = "A file it names could not be read";
    return s;
  }
  s.outcome = judged.outcome;
  s.differ = judged.differ;
  // The states found now go into the end, with "digests" in place of "the change" to show that the
  // outcome was worked out afterwards. Once this is written, OpenChange finds the end first and
  // the change is no longer open.
  const TrailWritten w =
      CloseOpenChange(files, data_path_prefix, writer, *open, judged.outcome, "digests", judged.now);
  s.result = w.written ? TrailSettled::Result::Settled : TrailSettled::Result::NotWritten;
  s.reason = w.reason;
  return s;
}

}  // namespace velm
