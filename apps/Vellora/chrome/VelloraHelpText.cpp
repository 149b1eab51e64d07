/*
 * Turns a help page written in a small Markdown subset into a title and one Pango markup string.
 * VelloraParseHelpText reads the text line by line and collects trimmed lines into a pending
 * paragraph or a pending bullet block. A blank line, a heading or the end of the text flushes what
 * is pending into a list of finished markup blocks, and those blocks are joined with blank lines.
 * Page text goes through escaped, so a '<' or '&' shows as written; the only tags added are bold
 * and the heading spans.
 */
#include "apps/Vellora/chrome/VelloraHelpText.h"

#include <glib.h>

#include <sstream>
#include <vector>

namespace {

// Copies GLib's escaped text into a std::string and frees GLib's buffer, so the caller owns
// nothing.
std::string escaped(const std::string& text)
{
    gchar* escapedText = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string result(escapedText);
    g_free(escapedText);
    return result;
}

// Escapes the text and turns **pairs** into bold; an unpaired marker stays as written.
std::string inlineMarkup(const std::string& text)
{
    std::string result;
    size_t position = 0;
    // Example: "a **b** c **d" gives "a <b>b</b> c " after the first pair, then finds no closing
    // marker after "**d" and escapes the rest as it stands, giving "a <b>b</b> c **d".
    while (position < text.size()) {
        const size_t open = text.find("**", position);
        const size_t close = open == std::string::npos ? std::string::npos : text.find("**", open + 2);
        if (close == std::string::npos) {
            result += escaped(text.substr(position));
            break;
        }
        result += escaped(text.substr(position, open - position));
        result += "<b>" + escaped(text.substr(open + 2, close - open - 2)) + "</b>";
        position = close + 2;
    }
    return result;
}

std::string trimmed(const std::string& line)
{
    // Only spaces, tabs and carriage returns are trimmed, so a CR left at the end by getline goes
    // too; an all-blank line comes back empty, which the parser reads as a paragraph break.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

bool startsWith(const std::string& text, const char* prefix)
{
    // rfind anchored at position 0 can only match at the very start, so this tests for a prefix
    // without scanning the whole line.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

VelloraHelpDocument VelloraParseHelpText(const std::string& text)
{
    VelloraHelpDocument document;
    std::vector<std::string> blocks;  // each one already in markup
    std::string paragraph;
    // Paragraph lines are kept raw and turned into markup only when the paragraph ends, so a **
    // pair may span two joined lines.
    auto endParagraph = [&] {
        if (!paragraph.empty())
            blocks.push_back(inlineMarkup(paragraph));
        paragraph.clear();
    };

    std::istringstream lines(text);
    std::string raw;
    // Unlike paragraph, bullets already holds markup: each item is converted as its line is read.
    std::string bullets;  // consecutive bullet lines form one block
    auto endBullets = [&] {
        if (!bullets.empty())
            blocks.push_back(bullets);
        bullets.clear();
    };
    while (std::getline(lines, raw)) {
        const std::string line = trimmed(raw);
        if (line.empty()) {
            endParagraph();
            endBullets();
        } else if (startsWith(line, "## ")) {
            endParagraph();
            endBullets();
            blocks.push_back("<span size=\"large\" weight=\"bold\">" + inlineMarkup(trimmed(line.substr(3))) + "</span>");
        } else if (startsWith(line, "# ")) {
            endParagraph();
            endBullets();
            // Only the first "# " line becomes the title, stored trimmed and without markup; any
            // later one is shown as a large bold heading like "## ".
            if (document.title.empty())
                document.title = trimmed(line.substr(2));
            else
                blocks.push_back("<span size=\"large\" weight=\"bold\">" + inlineMarkup(trimmed(line.substr(2))) + "</span>");
        } else if (startsWith(line, "- ")) {
            endParagraph();
            // Each item starts on a new line of the block with a bullet sign and two spaces; a
            // following line without "- " is appended to the last item.
            bullets += (bullets.empty() ? "" : "\n") + std::string("\u2022  ") + inlineMarkup(trimmed(line.substr(2)));
        } else if (!bullets.empty()) {
            // A wrapped bullet continues its item.
            bullets += " " + inlineMarkup(line);
        } else {
            paragraph += (paragraph.empty() ? "" : " ") + line;
        }
    }
    // At most one of the two can be pending here: a bullet line ends the paragraph first, and a
    // plain line joins the bullets while any are pending.
    endParagraph();
    endBullets();

    // Blocks are separated by an empty line; text with no lines gives an empty title and empty
    // markup.
    for (size_t i = 0; i < blocks.size(); ++i)
        document.markup += (i ? "\n\n" : "") + blocks[i];
    return document;
}
