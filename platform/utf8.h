// UTF-8 as every writer and reader of text here takes it: where a character starts and how
// long it is, a character's bytes, and the \xHH that stands for a byte that is none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velm {

// The length of the UTF-8 character at `at` (1 for ASCII; shortest form only, no surrogates,
// at most U+10FFFF); 0 when the byte there starts none, or the text ends inside it.
std::size_t Utf8CharAt(std::string_view s, std::size_t at);

// The bytes of one character, appended.
void AppendUtf8(std::string& out, char32_t c);

// One byte as two lower-case hex digits after `lead`, appended: the text \xHH by default, or a
// JSON escape such as \u00HH.
void AppendHexEscape(std::string& out, unsigned char byte, std::string_view lead = "\\x");

}  // namespace velm
