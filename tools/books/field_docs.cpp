// The field list of the documents, table by table and field by field: the columns each field
// gives, its screen label and what it means.
#include "tools/books/field_docs.h"

#include <vector>

#include "tools/books/columns.h"

namespace velm::books {
namespace {

// The columns of a table grouped by the field they come from, in the table's order.
struct Group {
  std::string field;  // "" for the table's own column
  std::string label, meaning;
  // Pointers into the `columns` of the table given to Groups, not copies, so that table must
  // outlive the groups.
  std::vector<const Column*> columns;
};

// Only neighbouring columns of one field are joined, and the first of them gives the label and
// meaning: fields "", A, A, B make three groups, but A, B, A also make three. A column without a
// field always stands alone.
std::vector<Group> Groups(const TableColumns& t) {
  std::vector<Group> groups;
  for (const Column& c : t.columns) {
    if (!c.field.empty() && !groups.empty() && groups.back().field == c.field) {
      groups.back().columns.push_back(&c);
      continue;
    }
    groups.push_back({c.field, c.label, c.meaning, {&c}});
  }
  return groups;
}

// A bare "|" would end the table cell, so "a|b" becomes "a\|b".
std::string Markdown(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += "\\";
    out += c;
  }
  return out;
}

std::string Man(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // A line that begins with "." or "'" is a request to roff; the zero-width "\&" before it makes
  // it text.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

std::string FieldListMarkdown() {
  std::string out;
  for (const auto& t : DatabaseTables()) {
    out += "\n#### `" + t.name + "`" + (t.file.empty() ? "" : " (" + t.file + ")") + ": " + t.what + "\n\n";
    out += "| field | columns | label | meaning |\n|---|---|---|---|\n";
    for (const Group& g : Groups(t)) {
      std::string columns;
      for (const Column* c : g.columns) {
        // A table row must stay on one line, so the columns are parted by "<br>".
        columns += (columns.empty() ? "" : "<br>") + ("`" + c->name + "` " + SqlTypeName(c->type)) +
                   (c->form.empty() ? "" : ": " + c->form);
      }
      out += "| " + (g.field.empty() ? std::string("") : "`" + g.field + "`") + " | " + Markdown(columns) +
             " | " + Markdown(g.label) + " | " + Markdown(g.meaning) + " |\n";
    }
  }
  return out;
}

std::string FieldListMan() {
  std::string out;
  for (const auto& t : DatabaseTables()) {
    out += ".SS " + t.name + "\n" + Man(t.what) + (t.file.empty() ? "" : " (" + Man(t.file) + ")") + ".\n";
    for (const Group& g : Groups(t)) {
      out += ".TP\n";
      std::string head;
      for (const Column* c : g.columns) head += (head.empty() ? "" : ", ") + Man(c->name);
      // The font escapes are added outside Man, which would turn their backslashes into printed
      // ones.
      out += "\\fB" + head + "\\fR" + (g.field.empty() ? "" : " (" + Man(g.field) + ")") + "\n";
      std::string body = g.label.empty() ? "" : "\"" + g.label + "\": ";
      body += g.meaning;
      for (const Column* c : g.columns) {
        if (!c->form.empty()) body += "; " + c->name + ": " + c->form;
      }
      // The body is escaped once, when whole: its parts are joined raw, since a second pass would
      // spoil the first one's escapes.
      out += Man(body) + ".\n";
    }
  }
  return out;
}

}  // namespace velm::books
