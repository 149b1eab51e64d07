#pragma once
// The application's string table. Every text a user reads is written in
// English in the code and looked up in the "vellora" gettext catalogue at the
// moment it is shown:
//   _("Undo")         translated now;
//   N_("Smooth")      marked for the catalogue, translated later with _()
//                     (tables built before the locale is known).
// The build collects both forms into po/vellora.pot.
#include <libintl.h>

#define _(english) ::gettext(english)
#define N_(english) english

inline constexpr const char* kVelloraTextDomain = "vellora";

namespace VelloraStrings {

// Makes "vellora" the default text domain, in UTF-8, with its catalogues
// in the resource directory's "locale" folder (beside the export kit's).
// Called once at start, before any text is shown.
void bind();

}  // namespace VelloraStrings
