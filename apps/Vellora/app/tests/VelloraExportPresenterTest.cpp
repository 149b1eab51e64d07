// What the window hands to the mail program: the HTML body as plain text, and
// every part of the message as an argument of its own.
#include "apps/Vellora/app/VelloraExportPresenter.h"

#include <gtest/gtest.h>

namespace {

struct HTMLCase {
    const char* html;
    const char* text;
};

class VelloraPlainTextFromHTMLTest : public ::testing::TestWithParam<HTMLCase> {};

TEST_P(VelloraPlainTextFromHTMLTest, ReadsAsTheHTMLWouldShow)
{
    EXPECT_EQ(VelloraPlainTextFromHTML(GetParam().html), GetParam().text) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(Bodies, VelloraPlainTextFromHTMLTest,
    ::testing::Values(
        // The shipped mail body.
        HTMLCase {"<p>Here is my photo, retouched with <b>Vellora</b>.</p>", "Here is my photo, retouched with Vellora."},
        HTMLCase {"one<br>two<BR/>three<br />four", "one\ntwo\nthree\nfour"},
        HTMLCase {"<p>First</p><p class=\"x\">Second</p>", "First\n\nSecond"},
        HTMLCase {"<div>One</div>Two<br><br>Three", "One\n\nTwo\n\nThree"},
        // Line breaks at the edges say nothing.
        HTMLCase {"<br><p>Text</p><br>", "Text"},
        HTMLCase {"Fish &amp; chips &lt;b&gt; &quot;quoted&quot; &apos;single&apos;",
            "Fish & chips <b> \"quoted\" 'single'"},
        // Decoded once: an escaped entity stays an entity.
        HTMLCase {"&amp;lt;", "&lt;"},
        // Unknown entities and a lone "<" are text.
        HTMLCase {"&copy; 2 < 3", "&copy; 2 < 3"},
        HTMLCase {"  spread \n\t over   lines  ", "spread over lines"},
        HTMLCase {"Gr\u00fc\u00dfe <i>aus</i> K\u00f6ln", "Gr\u00fc\u00dfe aus K\u00f6ln"},
        HTMLCase {"", ""}));

TEST(VelloraMailCommandTest, EveryValueIsOneArgumentWhateverItHolds)
{
    QBMailMessage message;
    message.subject = "$(touch pwned); echo \"x\" | cat --subject";
    message.htmlBody = "<p>Hello</p><p>there &amp; 'you'</p>";
    message.attachment = "exports/with space/Vellora.jpg";
    const std::vector<std::string> expected {"xdg-email", "--utf8", "--subject", message.subject, "--body",
        "Hello\n\nthere & 'you'", "--attach", "exports/with space/Vellora.jpg"};
    EXPECT_EQ(VelloraMailCommand("xdg-email", message), expected);
}

TEST(VelloraMailCommandTest, EmptyPartsAreLeftOut)
{
    // xdg-email refuses "--subject" without a value.
    QBMailMessage message;
    message.htmlBody = "<p></p>";
    message.attachment = "Vellora.jpg";
    const std::vector<std::string> expected {"xdg-email", "--utf8", "--attach", "Vellora.jpg"};
    EXPECT_EQ(VelloraMailCommand("xdg-email", message), expected);
}

}  // namespace
