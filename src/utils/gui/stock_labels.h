// SPDX-License-Identifier: MIT
// The toolkit's translated labels of standard buttons, ready for our own mnemonics.
#pragma once

#include <string>

namespace vt {

/// The label of a standard button id (wxID_OK, wxID_CANCEL ...) in the toolkit's active
/// catalogue, without a mnemonic marker so the automatic mnemonics can place one. OK, Cancel,
/// Close, Yes and No fall back to English; other ids without a toolkit label give "".
[[nodiscard]] std::string stock_label(int control_id);

}  // namespace vt
