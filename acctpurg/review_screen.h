// ACCTPURG's customer screen: the frame with its title, the 21 numbered labels, and the values
// of one customer beside them.
#pragma once

#include <string_view>

#include "console/kit.h"
#include "datafiles/customer_file.h"
#include "datafiles/system_file.h"

namespace velm {

// Clears the screen and draws everything but the values: the frame, the labels and the title
// centred over the frame's top line.
void DrawReviewScreen(Kit& kit, const SystemFile& sys, std::string_view title);

// Writes the customer's values over those of the previous one, in the entered-text colours.
void ShowCustomer(Kit& kit, const SystemFile& sys, const CustomerRecord& rec);

// Shows the customer and asks whether to delete it; the answer is in LastKey, in capitals for
// y and x.
void AskAboutCustomer(Kit& kit, const SystemFile& sys, const CustomerRecord& rec);

}  // namespace velm
