// UTF-8 as every writer and reader of text here takes it: where a character starts and how
// long it is, and a character's bytes.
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

}  // namespace velm
