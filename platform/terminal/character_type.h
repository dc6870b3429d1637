// The one part of the operator's locale the programs follow: the character type, which says
// which characters the terminal can show and how typed ones arrive. Numbers never follow it.
#pragma once

#include <string_view>

namespace velm {

// Sets LC_CTYPE from the environment (LC_ALL, LC_CTYPE, LANG). A locale that names UTF-8 but
// is not installed (LANG=en_US.UTF-8 over ssh on a machine with only C.UTF-8) still means the
// terminal speaks UTF-8: C.UTF-8 stands in for it. Any other locale that cannot be set leaves
// the plain C character type.
void FollowTheLocalesCharacterType();

// Whether a locale name says its characters are UTF-8 ("de_DE.UTF-8", "C.utf8").
bool NamesUtf8(std::string_view locale_name);

}  // namespace velm
