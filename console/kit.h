// The console kit that the three programs share: the program-wide state under the package's
// own names, and the screen and keyboard routines built on it (colour roles, centring, the
// error trap and the existence test, the key wait, the message line, the text field editor,
// the number masks and the answer field with a default). A caller sets the variables a
// routine reads, calls it, and reads the variables it sets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace velm {

// Flags are 16-bit integers: true is -1, false is 0, anything but 0 tests as true.
using Flag = std::int16_t;
inline constexpr Flag kTrue = -1;
inline constexpr Flag kFalse = 0;

// "The program ends" deep inside a routine: unwinds to the program's runner.
struct ProgramEnd {
  int exit_code = 0;
};

// The exit status of a program ended by Ctrl-C, the one a shell gives a program that an
// interrupt ended.
inline constexpr int kExitBreak = 130;

// The keys a program reads: the machine's, with Ctrl-C as the break it was on the DOS machine.
// Ctrl-C at any key wait ends the program there (ProgramEnd with kExitBreak); the programs wait
// for keys only between changes of files, and what a change leaves (ACCTPURG's work file) is
// removed as the program unwinds.
class KeysWithBreak : public KeySource {
 public:
  explicit KeysWithBreak(KeySource& keys) : keys_(keys) {}
  Key WaitForKey() override;
  // Passed on as it comes: Ctrl-C there is the caller's to take (it leaves a wait).
  std::optional<Key> KeyWithin(std::chrono::milliseconds within) override { return keys_.KeyWithin(within); }


 private:
  KeySource& keys_;
};

class Kit {
  KeysWithBreak keys_with_break_;  // first: keys below refers to it

 public:
  explicit Kit(Machine& machine);

  Machine& machine;
  // The machine's screen, keys (with Ctrl-C as the break), files and the claim on its books:
  // ours, not the package's.
  TextScreen& screen;
  KeySource& keys;
  DosFiles& files;
  BooksClaims& claims;

  // Colours: entry n is the colour shown for colour number n (the monochrome setting changes
  // entries 9, 11, 12 and 14).
  std::array<std::int16_t, 16> Palette{};
  Flag MonoFlag = kFalse;
  // Written in front of every amount; two characters as read from the system file.
  std::string CurrencySymbol = "  ";

  Flag EscFlag = kFalse;
  Flag ErrFlag = kFalse;
  // Why the latest run-time error under the kit's trap happened, in the host's words; it means
  // something only while ErrFlag is set.
  std::string err_reason;
  // The key WaitKey returned; after AskAnswer, the answer as a key (its one character, or no
  // key when the answer is empty; the whole answer stays in InputText).
  Key LastKey;
  std::string MessageText;

  // The field descriptor and the editor's working state.
  std::int16_t FieldRow = 1;
  std::int16_t FieldCol = 1;
  std::int16_t FieldWidth = 1;
  std::string InputText;
  std::int16_t TypedCount = 0;
  Key EditKey;
  std::string CaseText;

  // The answer field.
  std::string AnswerDefault;
  std::int16_t AnswerWidth = 1;

  // The number display.
  double NumberValue = 0;
  std::int16_t NumberCol = 1;
  Flag RateMode = kFalse;

  // The program's claim on its books for the run (console/books_gate.h); none until made.
  BooksClaim books_claim;

  // Installs the program-wide handler of run-time errors: it only sets ErrFlag (and keeps the
  // error's reason in err_reason).
  void ErrorTrap();
  // The reason of the failure that set ErrFlag; empty when ErrFlag is clear.
  std::string ErrReason() const { return ErrFlag ? err_reason : std::string(); }
  // The existence test: clear ErrFlag, look for the file as the file layer's existence test
  // does, and set ErrFlag unless it is there and opens for reading. The result tells a missing
  // file (the host says no such name is there) from one that could not be read, and why.
  Existence ExistenceTest(std::string_view dos_name);
  // A name the file layer cannot map to one host file (a drive without a mapping, two files
  // that differ only in case) is not a missing file: the operator is told what is wrong and
  // the program ends, before the step that needs the file has changed anything.
  void RequireMappedName(std::string_view dos_name);

  void WaitKey();
  void ShowMessage();
  void EditText();
  void EditTextFromKey();
  void ReprintField();
  void TrimText();
  void UpperCaseText();
  void ShowNumber();
  void AskAnswer();

  // The start column of a centred text of `length` characters.
  static int CentreColumn(int length);

  // The colour roles (the border always entry 9).
  void SetNormalColours();       // screen texts, labels, prompts: entry 14 on entry 9
  void SetFillerColours();       // the empty places of a field: entry 11 on entry 9
  void SetEnteredColours();      // what the operator typed, values: entry 15 on entry 9
  void SetHighlightColours();    // AskAnswer's current value: entry 15 on entry 11 (9 when mono)
  void SetColours(int fg_entry, int bg_entry, int border_entry);

  // Ends the program: the runner takes it from here.
  [[noreturn]] void EndProgram(int exit_code = 0);

 private:
  void EditLoop(bool first_key_given);
};

// A sentence in lines of at most `width` characters, broken between its phrases (after ", "
// and ": ", before " ("); a phrase longer than a line is broken between words into even parts.
std::vector<std::string> PhraseLines(std::string_view text, std::size_t width);

// A value formatted with a number mask of "#" digit places and at most one ".": exactly as wide
// as the mask when it fits, otherwise a percent sign followed by the number.
std::string FormatWithMask(double value, std::string_view mask);

// Rounds to the nearest integer, halves to the even neighbour (the default rounding mode).
double RoundHalfEven(double value);

}  // namespace velm
