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

// The part as DOS keeps it: a base name longer than eight characters is cut to eight, an
// extension (what follows the first full stop) longer than three to three. "DATACUSTOMER.MAS"
// is DATACUST.MAS; "CUSTOMER.MAS", "." and ".." stay as they are.
std::string CutToDosName(std::string_view part);
// Whether a host file's name answers to a part of a DOS name: the part itself or the part as
// DOS cuts it, either folded ("datacust.mas" and "DATACUSTOMER.MAS" answer to DATACUSTOMER.MAS).
bool AnswersToDosName(std::string_view host_name, std::string_view part);

// The folder a data path prefix's files are opened in, as a DOS name the layer resolves: the
// prefix up to its last separator or drive, then "." ("DATA\" -> "DATA\.", "C:\AR\DATA" ->
// "C:\AR\.", "DATA" and "" -> "." the current folder). A prefix without its last backslash
// is put in front of the files' names, so its last part belongs to their names, not a folder.
std::string DataFolderName(std::string_view data_path_prefix);
// What the names of the data files start with in that folder: the prefix after its last
// separator or drive ("DATA" for "DATA" and "C:\AR\DATA", "" for "DATA\").
std::string_view DataNameLead(std::string_view data_path_prefix);

// Whether `name` could be a DOS file's base name or extension: none of / \ : * ? " < > | and
// no control characters. A typed name that holds one of them simply does not exist.
bool IsDosNameText(std::string_view name);

}  // namespace velm
