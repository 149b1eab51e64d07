#pragma once
// The export kit's own string table: the gettext text domain
// "vellora-export", whose catalogues live in the "locale" folder of the
// resource directory (<resources>/locale/<language>/LC_MESSAGES/vellora-export.mo).
// The English text is the key, so without a catalogue the English text comes
// back. The build collects every literal passed to QBExportLocalizedString in
// this folder into po/vellora-export.pot.
//
// Texts the application itself supplies (the settings' share texts, mail
// subject and body) are looked up in the application's table instead.

inline constexpr const char* kQBExportTextDomain = "vellora-export";

// The translation of `english` (UTF-8); never null. The text domain is bound
// on first use.
const char* QBExportLocalizedString(const char* english);
