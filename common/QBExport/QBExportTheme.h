#pragma once
// The look of the sharing screens, chosen by the settings' "Theme.ClassName"
// (see QBExportSettings::registerThemeClass). The screens that read it come
// later; for now a theme is only something the settings can create by name.
class QBExportTheme {
public:
    virtual ~QBExportTheme() = default;
};
