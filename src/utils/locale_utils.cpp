// SPDX-License-Identifier: MIT
#include "utils/locale_utils.h"

#include <clocale>

namespace vt {

bool ensure_c_numeric_locale() { return std::setlocale(LC_NUMERIC, "C") != nullptr; }

}  // namespace vt
