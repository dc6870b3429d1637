// The customer screen: one table places every label and value, so the frame, the labels and
// the values cannot drift apart.
#include "acctpurg/review_screen.h"

#include <string>
#include <vector>

#include "console/texts_at.h"

namespace velm {
namespace {

// Draws the customer form once, then refills its value slots for each customer. DrawReviewScreen
// walks kPlaces for the labels, and ShowCustomer walks the same table for the values.
// AskAboutCustomer calls ShowCustomer, puts the question on row 23, just under the frame, and
// leaves the answer in the kit for its caller. DrawReviewScreen has to run first, since
// ShowCustomer writes no labels.
constexpr int kFrameLeft = 7, kFrameRight = 75, kFrameTop = 2, kFrameBottom = 22;

// Decides which part of a Place ShowCustomer reads: Text takes `text` and `width`, Amount and Rate
// take `amount`, and Total takes neither.
enum class Shown { Text, Amount, Total, Rate };

// A row must fill the member pointer its `shown` calls for, because ShowCustomer follows it
// without a null test. The defaults let the Total row stop after `shown`.
struct Place {
  int row;
  int label_col;
  std::string_view label;  // the Id's label is built from the customer word instead
  int value_col;           // the Id's column moves right by the customer word's length
  Shown shown;
  std::string CustomerRecord::*text = nullptr;
  int width = 0;  // a text value's slot width
  double CustomerRecord::*amount = nullptr;
};

using R = CustomerRecord;

// In the order the values are written.
const Place kPlaces[] = {
    {4, 10, "", 18, Shown::Text, &R::Id, 12},
    {5, 10, "2. Name:", 19, Shown::Text, &R::Name, 30},
    {6, 10, "3. Address1:", 23, Shown::Text, &R::Address1, 27},
    {7, 10, "4. Address2:", 23, Shown::Text, &R::Address2, 27},
    {8, 10, "5. City:", 19, Shown::Text, &R::City, 25},
    {8, 47, "6. State:", 57, Shown::Text, &R::State, 15},
    {9, 10, "7. ZIP:", 18, Shown::Text, &R::Zip, 10},
    {9, 47, "8. Contact:", 59, Shown::Text, &R::Contact, 15},
    {10, 10, "9. Telephone:", 24, Shown::Text, &R::Telephone, 14},
    {10, 46, "10. Tax Exempt:", 62, Shown::Text, &R::TaxExempt, 1},
    {11, 9, "11. Charges:", 31, Shown::Amount, nullptr, 0, &R::Charges},
    {11, 46, "12. Payments:", 60, Shown::Amount, nullptr, 0, &R::Payments},
    {12, 9, "13. Present Balance:", 31, Shown::Amount, nullptr, 0, &R::PresentBalance},
    {12, 46, "14. Past Due:", 60, Shown::Amount, nullptr, 0, &R::PastDue},
    {13, 9, "15. Total Account:", 31, Shown::Total},
    {13, 46, "16. YTD:", 60, Shown::Amount, nullptr, 0, &R::Ytd},
    {15, 9, "17. Last Payment:", 31, Shown::Amount, nullptr, 0, &R::LastPayment},
    {16, 9, "18. Payment Date:", 29, Shown::Text, &R::PaymentDate, 8},
    {16, 46, "19. Check No:", 60, Shown::Text, &R::CheckNo, 7},
    {18, 9, "20. Monthly Finance Charge:", 37, Shown::Rate, nullptr, 0, &R::MonthlyFinanceCharge},
    {20, 9, "21. Reference:", 24, Shown::Text, &R::Reference, 30},
};

// The empty label is the Id row's only mark, so a second row without a label would get the Id's
// text and its column shift too.
bool IsIdPlace(const Place& place) { return place.label.empty(); }

// The view may point into `id_label`, so that string must outlive the result.
std::string_view LabelOf(const Place& place, const std::string& id_label) {
  return IsIdPlace(place) ? std::string_view(id_label) : place.label;
}

// With "Customer" as the word, "1. Customer ID:" fills columns 10 to 24 and the value starts at 18
// + 8 = 26, leaving one blank between them.
int ValueColOf(const Place& place, const SystemFile& sys) {
  if (IsIdPlace(place)) return place.value_col + static_cast<int>(sys.CustomerWordCapitalised.size());
  return place.value_col;
}

// A text value fills its whole slot, so nothing of a longer previous value stays behind.
void ShowText(Kit& kit, int row, int col, const std::string& value, int width) {
  std::string shown = value;
  // This also cuts a value longer than its slot: City starts at column 19 and ends at 43 at the
  // latest, short of the State label at 47.
  shown.resize(static_cast<std::size_t>(width), ' ');
  kit.screen.Locate(row, col);
  kit.screen.Print(std::string(static_cast<std::size_t>(width), ' '));
  kit.SetEnteredColours();
  kit.screen.Locate(row, col);
  kit.screen.Print(shown);
}

// ShowNumber takes its input from these kit fields. RateMode is set on each call, so the finance
// charge's rate mode does not carry over to the next customer's amounts.
void ShowAmount(Kit& kit, int row, int col, double value, bool rate) {
  kit.FieldRow = static_cast<std::int16_t>(row);
  kit.NumberCol = static_cast<std::int16_t>(col);
  kit.NumberValue = value;
  kit.RateMode = rate ? kTrue : kFalse;
  kit.ShowNumber();
}

}  // namespace

void DrawReviewScreen(Kit& kit, const SystemFile& sys, std::string_view title) {
  kit.screen.TextMode();
  kit.SetColours(12, 9, 9);
  kit.screen.Clear();
  DrawHalfBlockFrame(kit.screen, kFrameTop, kFrameLeft, kFrameBottom, kFrameRight);
  kit.SetNormalColours();
  const std::string id_label = "1. " + sys.CustomerWordCapitalised + " ID:";
  // The frame is already on the screen, so the title, placed on its top row, overwrites part of
  // that line.
  std::vector<TextAt> texts;
  for (const Place& place : kPlaces) texts.push_back({place.row, place.label_col, LabelOf(place, id_label)});
  texts.push_back({kFrameTop, kCentred, title});
  PrintAt(kit.screen, texts);
}

void ShowCustomer(Kit& kit, const SystemFile& sys, const CustomerRecord& rec) {
  for (const Place& place : kPlaces) {
    const int col = ValueColOf(place, sys);
    switch (place.shown) {
      case Shown::Text:
        ShowText(kit, place.row, col, rec.*place.text, place.width);
        break;
      case Shown::Amount:
        ShowAmount(kit, place.row, col, rec.*place.amount, false);
        break;
      case Shown::Total:
        ShowAmount(kit, place.row, col, TotalAccount(rec), false);
        break;
      case Shown::Rate:
        ShowAmount(kit, place.row, col, rec.*place.amount, true);
        break;
    }
  }
}

void AskAboutCustomer(Kit& kit, const SystemFile& sys, const CustomerRecord& rec) {
  ShowCustomer(kit, sys, rec);
  // ShowText leaves the entered-text colours in force, so the question needs the normal ones set
  // again.
  kit.SetNormalColours();
  kit.screen.Locate(23, 20);
  kit.screen.Print("Delete This Customer (Y or N): ");
  // An answer left at the default keeps the customer, since ReviewCustomers drops one only on Y.
  kit.AnswerDefault = "N";
  kit.AnswerWidth = 1;
  kit.AskAnswer();
  if (kit.LastKey == 'y') kit.LastKey = 'Y';
  // ReviewCustomers tests for capitals only. X is accepted though the question does not offer it;
  // n needs no change, because any answer but Y or X simply keeps the customer.
  if (kit.LastKey == 'x') kit.LastKey = 'X';
}

}  // namespace velm
