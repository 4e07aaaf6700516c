// SPDX-License-Identifier: MIT
#include "platform/gui/text_direction.h"

#include <gtk/gtk.h>

namespace vt::platform {

void set_default_text_direction(bool right_to_left) {
  // GTK also passes a changed default on to windows that already exist, so widgets made before the
  // call turn too.
  gtk_widget_set_default_direction(right_to_left ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
}

bool default_text_direction_is_right_to_left() {
  return gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL;
}

}  // namespace vt::platform
