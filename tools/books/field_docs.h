// The dictionary as documents: the field list of tools/README.md (Markdown) and the section of
// velm-export(1) (man), both made from the database's tables, so that the documents say what
// the code does. A test holds the documents to these texts.
#pragma once

#include <string>

namespace velm::books {

std::string FieldListMarkdown();
std::string FieldListMan();

// The markers between which a document holds the generated text.
inline constexpr char kMarkdownBegin[] = "<!-- field list: made from the dictionary; do not edit -->\n";
inline constexpr char kMarkdownEnd[] = "<!-- end of the field list -->\n";
inline constexpr char kManBegin[] = ".\\\" field list: made from the dictionary; do not edit\n";
inline constexpr char kManEnd[] = ".\\\" end of the field list\n";

}  // namespace velm::books
