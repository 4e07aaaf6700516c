// SPDX-License-Identifier: MIT
#include "app/stand_ins.h"

#include "translations.h"

namespace vt::app {

void StandIn::not_available() const {
  if (speak_) speak_(_("feature_not_available"));
}

}  // namespace vt::app
