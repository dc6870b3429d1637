// Host text and JSON strings as every many-companies command writes them.
#include "platform/host_text.h"

#include "platform/utf8.h"

namespace velm {
// Walks the bytes one UTF-8 character at a time, as JsonString does: where Utf8CharAt gives 0, one
// byte is escaped and the walk resumes at the next. OneLine needs no decoding and tracks only
// whether it is inside a string.
std::string VisibleUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto u = static_cast<unsigned char>(bytes[at]);
    const std::size_t n = Utf8CharAt(bytes, at);
    if (n == 0 || u < 0x20 || u == 0x7F) {
      AppendHexEscape(out, u);
      ++at;
    } else {
      out.append(bytes.substr(at, n));
      at += n;
    }
  }
  return out;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t at = 0; at < utf8.size();) {
    const char c = utf8[at];
    const auto u = static_cast<unsigned char>(c);
    const std::size_t n = Utf8CharAt(utf8, at);
    if (n == 0) {
      AppendHexEscape(out, u, "\\\\x");  // the text \xHH: its backslash escaped
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      AppendHexEscape(out, u, "\\u00");
    } else {
      out.append(utf8.substr(at, n));
    }
    at += n;
  }
  out.push_back('"');
  return out;
}

std::string OneLine(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  bool in_string = false, escaped = false;
  for (char c : json) {
    if (in_string) {
      out += c;
      // The character after a backslash cannot end the string: in "a\" b" the escaped quote leaves
      // in_string true, so the space after it is kept.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '"') in_string = true;
    out += c;
  }
  return out;
}

}  // namespace velm
