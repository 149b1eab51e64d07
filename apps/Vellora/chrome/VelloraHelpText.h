#pragma once
// Help pages are written in a small subset of Markdown so that they read well
// as plain files and need no parser library:
//
//   # Title                  the page title (first one only)
//   ## Heading               a section heading
//   - item                   a bullet line
//   **words**                bold
//   blank line               a new paragraph; other line breaks join lines
//
// Everything else is text, shown as written (never read as markup).
#include <string>

struct VelloraHelpDocument {
    std::string title;
    std::string markup;  // Pango markup of everything below the title
};

VelloraHelpDocument VelloraParseHelpText(const std::string& text);
