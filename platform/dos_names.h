// DOS names as the package writes them: the parts of a name (the folder a data path prefix
// names, the file's own name after it), the separators between them and the folding of case.
// DOS folds a to z to capitals and nothing else, whatever the locale; so does every comparison
// of names here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velm {

// A backslash or a forward slash: what separates the folders of a name.
bool IsDosSeparator(char c);
// Where the file's own name starts: after the last separator or the drive ("C:\AR\JAN.TRN" -> 6,
// "C:JAN.TRN" -> 2, "JAN.TRN" -> 0).
std::size_t NamePartAt(std::string_view dos_name);
// A DOS name without the data path in front of it ("DATA\JAN.TRN" -> "JAN.TRN"), and the data
// path alone ("DATA\").
std::string_view NamePart(std::string_view dos_name);
std::string_view FolderPart(std::string_view dos_name);

char FoldDosCase(char c);
std::string FoldDosCase(std::string_view text);
// Whether two names (or folders) are one to DOS: equal once folded, a backslash and a forward
// slash alike.
bool SameDosName(std::string_view a, std::string_view b);
// Whether `name` ends in `suffix`, folded (".TRN" ends "jan.trn").
bool EndsInDosName(std::string_view name, std::string_view suffix);

// Whether `name` could be a DOS file's base name or extension: none of / \ : * ? " < > | and
// no control characters. A typed name that holds one of them simply does not exist.
bool IsDosNameText(std::string_view name);

}  // namespace velm
