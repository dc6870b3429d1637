// Host text (a path as the host has it, a message that names one) and JSON strings, written
// the same everywhere: the tools, UPGVELM's batch, the many-companies layer and the audit trail.
#pragma once

#include <string>
#include <string_view>

namespace velm {

// Host text as valid UTF-8: what is UTF-8 stays as it is; every other byte, and every control
// character, is written visibly as \xHH ("caf\x82"), so that a name the host holds in another
// character set is still told.
std::string VisibleUtf8(std::string_view bytes);

// A JSON string with its quotes. Always valid UTF-8: a byte that is not part of a UTF-8
// character is written as the text \xHH (its backslash escaped), as VisibleUtf8 writes it.
std::string JsonString(std::string_view utf8);

// A JSON document on one line: the white space between its tokens dropped.
std::string OneLine(const std::string& json);

}  // namespace velm
