// UNPOST's record screen and its record number field.
#include "unpost/record_screen.h"

#include <string>
#include <string_view>

#include "console/texts_at.h"

namespace velm {
namespace {

// Draws the unposting screen, fills in one transaction and edits the record number, all through a
// shared Kit and UnpostRun. The frame and labels must go up first, because drawing them clears the
// screen; values then land at fixed positions beside the labels. CurrentRecord links the other two
// steps: the number field sets it, and ShowTransaction reads that record into run.current.
constexpr unsigned char kFiller = 176;
constexpr int kFrameLeft = 17, kFrameRight = 66, kFrameTop = 5, kFrameBottom = 16;
constexpr int kFieldRow = 7, kFieldCol = 30, kFieldWidth = 4;

constexpr TextAt kTitleAndLabels[] = {
    {4, kCentred, "UNPOST TRANSACTIONS"},
    {7, 19, "Record No: "},  {8, 19, "Customer ID: "},       {9, 19, "Date: "},
    {10, 19, "Description: "}, {11, 19, "Comment: "},        {12, 19, "Summary Category: "},
    {13, 19, "Billed: "},    {14, 19, "Amount: "},            {14, 46, "Sales Tax "},
};

std::string Repeated(unsigned char ch, int n) {
  return std::string(static_cast<std::size_t>(n), static_cast<char>(ch));
}

}  // namespace

void DrawUnpostScreen(Kit& kit, const UnpostRun& run) {
  kit.screen.TextMode();
  kit.SetColours(12, 9, 9);
  kit.screen.Clear();
  DrawHalfBlockFrame(kit.screen, kFrameTop, kFrameLeft, kFrameBottom, kFrameRight);
  kit.SetNormalColours();
  PrintAt(kit.screen, kTitleAndLabels);
  const std::string last = "The Last Record On File Is No. " + std::to_string(run.LastRecord);
  PrintAt(kit.screen, {{20, kCentred, last}});
}

// Decodes the bytes whether or not the read was whole, and leaves current_whole to tell the two
// apart. The decoded Date must hold at least four characters, or substr throws; 930415 is shown as
// 04/15/93.
void ShowTransaction(Kit& kit, UnpostRun& run) {
  const TransactionBytesRead read =
      ReadTransactionBytes(kit.files, run.TransactionFileName, run.CurrentRecord);
  run.current = DecodeTransaction(read.bytes);
  run.current_whole = read.whole;
  const TransactionRecord& t = run.current;

  kit.SetEnteredColours();
  // Stored year, month, day; shown month/day/year.
  const std::string date = t.Date.substr(2, 2) + "/" + t.Date.substr(4, 2) + "/" + t.Date.substr(0, 2);
  const std::string category = FormatWithMask(t.SummaryCategory, "##");
  const std::string amount = FormatWithMask(t.Amount, "#####.##");
  const std::string sales_tax = FormatWithMask(t.SalesTax, "#####.##");
  PrintAt(kit.screen, {{8, 32, t.CustomerId},
                       {9, 25, date},
                       {10, 32, t.Description},
                       {11, 32, t.Comment},
                       {12, 37, category},
                       {13, 27, IsBilled(t) ? "YES" : "NO"},
                       {14, 27, amount},
                       {14, 57, sales_tax}});
}

// The first key decides: Enter keeps CurrentRecord, while another key empties the field and is
// then handled as the first key of the new entry, so typing 7 over 12 starts with 7.
void RecordNumberField(Kit& kit, UnpostRun& run) {
  kit.FieldRow = kFieldRow;
  kit.FieldCol = kFieldCol;
  kit.FieldWidth = kFieldWidth;
  kit.EscFlag = kFalse;
  kit.screen.Locate(kFieldRow, kFieldCol);
  kit.SetHighlightColours();
  kit.screen.Print(FormatWithMask(run.CurrentRecord, "###"));

  kit.EditKey = kit.keys.WaitForKey();
  std::int16_t entered = run.CurrentRecord;
  if (kit.EditKey != key::kEnter) {
    kit.InputText.clear();
    kit.TypedCount = 0;
    kit.screen.Locate(kFieldRow, kFieldCol);
    kit.SetFillerColours();
    kit.screen.Print(Repeated(kFiller, kFieldWidth));
    kit.SetEnteredColours();
    kit.screen.Locate(kFieldRow, kFieldCol);
    for (;;) {
      const unsigned char k = kit.EditKey.code;
      // Returns before CurrentRecord is assigned, so the old number stands; the screen keeps the
      // filler and digits typed so far.
      if (kit.EditKey == key::kEsc) {
        kit.EscFlag = kTrue;
        return;
      }
      // Enter with no digits left in InputText gives record 0, not the former number.
      if (kit.EditKey == key::kEnter) break;
      if (kit.EditKey == key::kBackspace) {
        if (kit.TypedCount > 0) {
          // The cursor stands just after the last digit: with 12 typed it is at column 32, so
          // column 31 gets the filler back. Printing moves the cursor on, hence the second Locate.
          const int col = kit.screen.CursorCol() - 1;
          kit.screen.Locate(kFieldRow, col);
          kit.SetFillerColours();
          kit.screen.Print(Repeated(kFiller, 1));
          kit.screen.Locate(kFieldRow, col);
          kit.SetEnteredColours();
          --kit.TypedCount;
          kit.InputText.pop_back();
        }
      } else if (k >= '0' && k <= '9' && kit.TypedCount < kFieldWidth) {
        kit.InputText.push_back(static_cast<char>(k));
        ++kit.TypedCount;
        kit.screen.Print(std::string(1, static_cast<char>(k)));
      }
      // Letters, signs, a full stop, cursor and function keys are ignored.
      kit.EditKey = kit.keys.WaitForKey();
    }
    // At most four digits: the value always fits.
    entered = kit.InputText.empty() ? std::int16_t{0} : static_cast<std::int16_t>(std::stoi(kit.InputText));
    // Blanks all four cells first, since the three-character mask can leave filler in the fourth.
    kit.screen.Locate(kFieldRow, kFieldCol);
    kit.screen.Print(std::string(kFieldWidth, ' '));
  }
  kit.screen.Locate(kFieldRow, kFieldCol);
  kit.SetEnteredColours();
  kit.screen.Print(FormatWithMask(entered, "###"));
  run.CurrentRecord = entered;
}

}  // namespace velm
