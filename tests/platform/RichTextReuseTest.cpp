// Parsing into runs that already hold an earlier text, as a label does each time its text changes: the result is the
// one a fresh parse gives, whatever the earlier text left behind (more runs, styles, sprites, longer words).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/RichText.h"
#include "platform/UI.h"

namespace kf {
namespace {

const std::vector<std::string> kTexts = {
    "<color=#ff0000>a<size=50%><color=blue>b</color><sprite=4></size></color>c",
    "plain",
    "<sprite=19>",
    "Hall of the Mountain King",
    "<b>bold</b> and <size=48>big</size>\nnext",
    "",
    "<color=red>Hot</color> song<sprite=1>",
    "a<b></b>c",
    "</color>stray close",
    "<sprite=0>",
};

TEST(RichTextReuse, EveryTextAfterEveryOtherParsesAsAFreshParse) {
    for (const auto& first : kTexts)
        for (const auto& second : kTexts) {
            std::vector<RichRun> runs;
            ParseRichText(first, runs);
            ParseRichText(second, runs);
            EXPECT_EQ(runs, ParseRichText(second)) << "\"" << second << "\" after \"" << first << "\"";
        }
}

TEST(RichTextReuse, ALabelsRunsFollowItsLatestText) {
    Label label;
    for (const auto& text : kTexts) {
        const uint64_t version = label.Version();
        label.SetText(text);
        EXPECT_EQ(label.text(), text);
        EXPECT_EQ(label.Runs(), ParseRichText(text)) << text;
        EXPECT_GT(label.Version(), version) << "each text differs from the one before: a new version";
    }
    const uint64_t version = label.Version();
    label.SetText(std::string(kTexts.back()));
    EXPECT_EQ(label.Version(), version) << "the same text again changes nothing";
}

}  // namespace
}  // namespace kf
