// The console kit's routines: error trap, existence test, key wait, message line, text field
// editor, answer field and number display.
#include "console/kit.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "console/texts_at.h"
#include "platform/dos_names.h"

namespace velm {

namespace {
constexpr unsigned char kFiller = 176;  // light shade

// An answer as the key the callers compare: every answer the programs take is one character.
Key AnswerKey(const std::string& answer) { return answer.empty() ? Key{} : Key(answer[0]); }
}  // namespace

Key KeysWithBreak::WaitForKey() {
  const Key k = keys_.WaitForKey();
  if (k == Key('\x03')) throw ProgramEnd{kExitBreak};
  return k;
}

Kit::Kit(Machine& m)
    : keys_with_break_(m.keys), machine(m), screen(m.screen), keys(keys_with_break_), files(m.files),
      claims(m.claims) {
  for (int i = 0; i < 16; ++i) Palette[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
}

void Kit::ErrorTrap() {
  machine.errors.Install([this](const RunTimeError& e) {
    ErrFlag = kTrue;
    err_reason = e.reason;
  });
}

Existence Kit::ExistenceTest(std::string_view dos_name) {
  RequireMappedName(dos_name);
  ErrFlag = kFalse;
  Existence found = files.Exists(dos_name);
  if (!found.There()) {
    ErrFlag = kTrue;
    err_reason = found.reason;
  }
  return found;
}

void Kit::RequireMappedName(std::string_view dos_name) {
  const std::optional<RunTimeError> problem = files.CheckName(dos_name);
  if (!problem) return;
  // The layer's sentence, in lines broken between its phrases, centred from row 7.
  std::vector<std::string> lines = PhraseLines(problem->what, 76);
  lines.emplace_back("");
  lines.emplace_back("Correct the name, then start the program again.");
  lines.emplace_back("Key to CONTINUE ...");
  SetNormalColours();
  screen.Clear();
  // Rows 7 to 24 hold them; the ones below are left out.
  lines.resize(std::min(lines.size(), static_cast<std::size_t>(TextScreen::kRows - 7)));
  PrintAt(screen, LinesFrom(7, kCentred, lines));
  screen.Print("\a");
  WaitKey();
  screen.Clear();
  EndProgram(1);
}

namespace {

// The phrases of a sentence: a phrase ends after ", " and ": ", and one begins at " (".
std::vector<std::string> Phrases(std::string_view text) {
  std::vector<std::string> phrases{""};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool space = c == ' ';
    if (space && i > 0 && (text[i - 1] == ',' || text[i - 1] == ':')) {
      phrases.emplace_back();
      continue;
    }
    if (space && i + 1 < text.size() && text[i + 1] == '(') {
      phrases.emplace_back();
      continue;
    }
    phrases.back().push_back(c);
  }
  return phrases;
}

// A phrase longer than a line, in lines each broken at the space nearest to an even share of
// what is left (so no word is left alone on a line); a word longer than a line is cut.
void SplitLongPhrase(const std::string& phrase, std::size_t width, std::vector<std::string>& lines) {
  std::size_t at = 0;
  while (phrase.size() - at > width) {
    const std::size_t rest = phrase.size() - at;
    const std::size_t aim = at + rest / ((rest + width - 1) / width);
    const auto distance = [aim](std::size_t i) { return i > aim ? i - aim : aim - i; };
    std::size_t cut = std::string::npos;
    for (std::size_t i = at + 1; i <= at + width; ++i) {
      if (phrase[i] == ' ' && (cut == std::string::npos || distance(i) < distance(cut))) cut = i;
    }
    if (cut == std::string::npos) {
      lines.push_back(phrase.substr(at, width));
      at += width;
    } else {
      lines.push_back(phrase.substr(at, cut - at));
      at = cut + 1;
    }
  }
  if (at < phrase.size()) lines.push_back(phrase.substr(at));
}

}  // namespace

std::vector<std::string> PhraseLines(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& phrase : Phrases(text)) {
    if (phrase.empty()) continue;
    if (!line.empty() && line.size() + 1 + phrase.size() <= width) {
      line += ' ' + phrase;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line.clear();
    if (phrase.size() <= width) {
      line = phrase;
    } else {
      SplitLongPhrase(phrase, width, lines);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

double RoundHalfEven(double value) { return std::nearbyint(value); }

int Kit::CentreColumn(int length) { return static_cast<int>(RoundHalfEven(40.0 - length / 2.0)); }

void Kit::SetColours(int fg_entry, int bg_entry, int border_entry) {
  const auto entry = [this](int n) { return static_cast<int>(Palette[static_cast<std::size_t>(n)]); };
  screen.SetColours(entry(fg_entry), entry(bg_entry), entry(border_entry));
}
void Kit::SetNormalColours() { SetColours(14, 9, 9); }
void Kit::SetFillerColours() { SetColours(11, 9, 9); }
void Kit::SetEnteredColours() { SetColours(15, 9, 9); }
void Kit::SetHighlightColours() { SetColours(15, MonoFlag ? 9 : 11, 9); }

void Kit::EndProgram(int exit_code) { throw ProgramEnd{exit_code}; }

void Kit::WaitKey() {
  EscFlag = kFalse;
  LastKey = keys.WaitForKey();
  if (LastKey == key::kEsc) EscFlag = kTrue;
}

void Kit::ShowMessage() {
  // A text longer than the 78 characters the centring allows is shown from column 1, cut to
  // the row.
  std::string text = MessageText;
  int col = CentreColumn(static_cast<int>(text.size()));
  if (col < 1) {
    col = 1;
    if (text.size() > TextScreen::kCols) text.resize(TextScreen::kCols);
  }
  SetEnteredColours();
  screen.Locate(2, col);
  screen.Print("\a");
  screen.Print(text);
  WaitKey();
  screen.Locate(2, col);
  SetNormalColours();
  screen.Print(std::string(text.size(), ' '));
}

void Kit::EditText() {
  EscFlag = kFalse;
  screen.Locate(FieldRow, FieldCol);
  SetFillerColours();
  screen.Print(
      std::string(static_cast<std::size_t>(std::max<int>(FieldWidth, 0)), static_cast<char>(kFiller)));
  screen.Locate(FieldRow, FieldCol);
  InputText.clear();
  TypedCount = 0;
  SetEnteredColours();
  EditLoop(false);
}

void Kit::EditTextFromKey() { EditLoop(true); }

void Kit::EditLoop(bool first_key_given) {
  bool have_key = first_key_given && !EditKey.IsNone();
  for (;;) {
    if (!have_key) EditKey = keys.WaitForKey();
    have_key = false;
    if (EditKey.IsNone()) continue;
    const unsigned char k = EditKey.code;
    if (k == 27) {
      EscFlag = kTrue;
      return;
    }
    if (k == 13) return;
    if (k == 8) {
      if (TypedCount == 0) continue;
      const int row = screen.CursorRow();
      const int col = screen.CursorCol();
      screen.Locate(row, col - 1);
      SetFillerColours();
      screen.Print(std::string(1, static_cast<char>(kFiller)));
      screen.Locate(row, col - 1);
      SetEnteredColours();
      --TypedCount;
      InputText.pop_back();
      continue;
    }
    if (k >= 32 && k <= 126) {
      if (TypedCount >= FieldWidth) continue;
      InputText.push_back(static_cast<char>(k));
      ++TypedCount;
      screen.Print(std::string(1, static_cast<char>(k)));
    }
    // Every other key (cursor and function keys, TAB, codes above 126) is ignored.
  }
}

void Kit::ReprintField() {
  screen.Locate(FieldRow, FieldCol);
  screen.Print(std::string(static_cast<std::size_t>(std::max<int>(FieldWidth, 0)), ' '));
  screen.Locate(FieldRow, FieldCol);
  SetEnteredColours();
  screen.PrintLine(InputText);
}

void Kit::TrimText() {
  const auto first = InputText.find_first_not_of(' ');
  if (first == std::string::npos) {
    InputText.clear();
    return;
  }
  const auto last = InputText.find_last_not_of(' ');
  InputText = InputText.substr(first, last - first + 1);
}

void Kit::UpperCaseText() { CaseText = FoldDosCase(CaseText); }

void Kit::AskAnswer() {
  FieldRow = static_cast<std::int16_t>(screen.CursorRow());
  FieldCol = static_cast<std::int16_t>(screen.CursorCol());
  screen.Locate(FieldRow, FieldCol);
  SetHighlightColours();
  FieldWidth = AnswerWidth;
  screen.Print(AnswerDefault);
  InputText = AnswerDefault;
  screen.Locate(FieldRow, FieldCol);
  WaitKey();
  if (EscFlag) return;
  if (LastKey == key::kEnter) {
    SetEnteredColours();
    screen.Locate(FieldRow, FieldCol);
    screen.Print(std::string(static_cast<std::size_t>(std::max<int>(AnswerWidth, 0)), ' '));
    screen.Locate(FieldRow, FieldCol);
    screen.Print(InputText);
    LastKey = AnswerKey(InputText);
    return;
  }
  screen.Locate(FieldRow, FieldCol);
  SetFillerColours();
  screen.Print(
      std::string(static_cast<std::size_t>(std::max<int>(AnswerWidth, 0)), static_cast<char>(kFiller)));
  screen.Locate(FieldRow, FieldCol);
  EditKey = LastKey;
  InputText.clear();
  TypedCount = 0;
  SetEnteredColours();
  EditTextFromKey();
  LastKey = AnswerKey(InputText);
}

void Kit::ShowNumber() {
  SetEnteredColours();
  if (RateMode) {
    screen.Locate(FieldRow, NumberCol + 2);
    screen.PrintLine(FormatWithMask(NumberValue, "#.######"));
    RateMode = kFalse;
    return;
  }
  screen.Locate(FieldRow, NumberCol);
  screen.PrintLine(CurrencySymbol + FormatWithMask(NumberValue, "######.##"));
}

namespace {
// The value in C notation whatever the locale says (a point, no grouping), correctly rounded.
std::string Digits(double value, std::chars_format format, int precision) {
  char buf[64];  // values below 1e15 with the decimals of any mask of the programs
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format, precision);
  if (ec != std::errc()) return "?";
  return std::string(buf, end);
}
}  // namespace

std::string FormatWithMask(double value, std::string_view mask) {
  const auto point = mask.find('.');
  const int width = static_cast<int>(mask.size());
  const int places = static_cast<int>(point == std::string_view::npos ? mask.size() : point);
  const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(mask.size() - point - 1);

  std::string digits;
  if (!std::isfinite(value)) {
    digits = std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");
  } else if (std::fabs(value) >= 1e15) {
    // Far beyond every mask: a short exponent form keeps the output on its row.
    digits = Digits(value, std::chars_format::scientific, 6);
    for (char& c : digits) {
      if (c == 'e') c = 'E';
    }
  } else {
    digits = Digits(value, std::chars_format::fixed, decimals);
    // A value that rounds to zero shows no sign.
    if (digits[0] == '-' && digits.find_first_not_of("-0.") == std::string::npos) digits.erase(0, 1);
    // The whole part of 0 is written only when the mask has a digit place before the point.
    if (places == 0 && (digits.rfind("0.", 0) == 0)) digits.erase(0, 1);
    if (places == 0 && (digits.rfind("-0.", 0) == 0)) digits.erase(1, 1);
  }
  const auto dot = digits.find('.');
  const int before = static_cast<int>(dot == std::string::npos ? digits.size() : dot);
  const bool numeric = std::isfinite(value) && std::fabs(value) < 1e15;
  if (numeric && before <= places)
    return std::string(static_cast<std::size_t>(width - static_cast<int>(digits.size())), ' ') + digits;
  return "%" + digits;
}

}  // namespace velm
