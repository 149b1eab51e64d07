/*
 * Binds the "vellora" catalogue to the resource directory's "locale" folder with UTF-8 output, and
 * makes it the default domain that _() looks up.
 */
#include "apps/Vellora/strings/VelloraStrings.h"

#include "platform/storage/QBResources.h"

namespace VelloraStrings {

void bind()
{
    const auto localeDirectory = QBResources::resourceDirectory() / "locale";
    bindtextdomain(kVelloraTextDomain, localeDirectory.c_str());
    bind_textdomain_codeset(kVelloraTextDomain, "UTF-8");
    textdomain(kVelloraTextDomain);
}

}  // namespace VelloraStrings
