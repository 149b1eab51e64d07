/*
 * Looks up the export kit's translated texts with gettext. On the first lookup it binds the text
 * domain, with UTF-8 output, to the locale folder of the resource directory.
 */
#include "common/QBExport/QBExportStrings.h"

#include "platform/storage/QBResources.h"

#include <libintl.h>

#include <mutex>

namespace {

void bindExportTextDomain()
{
    static std::once_flag bound;
    // call_once makes first lookups on several threads at the same time bind the domain only once.
    std::call_once(bound, [] {
        const auto localeDirectory = QBResources::resourceDirectory() / "locale";
        bindtextdomain(kQBExportTextDomain, localeDirectory.c_str());
        bind_textdomain_codeset(kQBExportTextDomain, "UTF-8");
    });
}

}  // namespace

const char* QBExportLocalizedString(const char* english)
{
    // gettext answers "" with the catalogue's header, not with "".
    if (!english || !*english)
        return "";
    bindExportTextDomain();
    return dgettext(kQBExportTextDomain, english);
}
