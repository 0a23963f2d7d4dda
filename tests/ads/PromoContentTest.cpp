// The content text of the promotion: the split at underscores, the store package check, the display name's cleaning,
// and the URL opener that stands behind them.
#include <gtest/gtest.h>

#include "ads/PromoContent.h"
#include "platform/AppServices.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Parse takes the text before the first underscore as the name and the text up to the next one as
// the package, and ignores later fields. One line break at the end of the package (\n, \r\n or \r)
// is dropped; a second one makes the text invalid. The name may be empty, the package may not.
TEST(PromoContent, SplitsAtUnderscoresAndChecksThePackage) {
    struct Case {
        std::string text;
        bool ok;
        std::string name, package;
    };
    // The last case passes its length because a plain literal would end at the NUL and leave
    // "com.ex", which is a valid package. The 23 bytes are 11 for "Star Tiles_", 6 for "com.ex",
    // the NUL and 5 for "ample".
    const std::vector<Case> cases = {
        {"Star Tiles_com.example.tiles", true, "Star Tiles", "com.example.tiles"},
        {"Star Tiles_com.example.tiles_third_fourth", true, "Star Tiles", "com.example.tiles"},
        {"Star Tiles_com.example.tiles\n", true, "Star Tiles", "com.example.tiles"},
        {"Star Tiles_com.example.tiles\r\n", true, "Star Tiles", "com.example.tiles"},
        {"Star Tiles_com.example.tiles\r", true, "Star Tiles", "com.example.tiles"},
        {"Star Tiles_com.example.tiles\n_third", true, "Star Tiles", "com.example.tiles"},
        {"_com.example.tiles", true, "", "com.example.tiles"},
        {"Tiles_Game2", true, "Tiles", "Game2"},
        {"no underscore", false, "", ""},
        {"", false, "", ""},
        {"Star Tiles_", false, "", ""},
        {"Star Tiles__com.example.tiles", false, "", ""},
        {"Star Tiles_com.example.tiles\n\n", false, "", ""},
        {"Star Tiles_\ncom.example.tiles", false, "", ""},
        {"Star Tiles_com.example.tiles ", false, "", ""},
        {"Star Tiles_com.example.tiles&x=1", false, "", ""},
        {"Star Tiles_com.example..tiles", false, "", ""},
        {"Star Tiles_.com.example", false, "", ""},
        {"Star Tiles_com.example.", false, "", ""},
        {"Star Tiles_com.ex\xc3\xa4mple", false, "", ""},
        {std::string("Star Tiles_com.ex\0ample", 23), false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto parsed = PromoContent::Parse(c.text, &why);
        // This has to be an ASSERT: the lines below dereference the result, which is undefined
        // when nothing was parsed.
        ASSERT_EQ(parsed.has_value(), c.ok) << why;
        if (!c.ok) {
            // A refusal must come with a reason, since the caller has no other way to tell a
            // missing underscore from a bad package.
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(parsed->name, c.name);
        EXPECT_EQ(parsed->package, c.package);
    }
}

// DisplayName drops control characters, invisible direction and zero-width marks and bytes that
// are not valid UTF-8, then keeps at most 64 characters. Characters are counted, not bytes, so a
// cut cannot land inside a multi-byte sequence.
TEST(PromoContent, TheNameIsCleanedAndCut) {
    struct Case {
        std::string field, shown;
    };
    const std::string cafe = "Caf\xc3\xa9";   // four characters, five bytes
    // 64 two-byte characters make 128 bytes and must pass whole; with a 65th added, just that one
    // goes.
    std::string sixtyFourAccents;
    for (int i = 0; i < 64; ++i) sixtyFourAccents += "\xc3\xa9";
    // The literal after \x7f is split because D and E are hex digits and would be read as part of
    // the escape. In the café case the name uses 4 of the 64 characters, so 60 of the 70
    // exclamation marks remain.
    const std::vector<Case> cases = {
        {"<b>Bold</b> <sprite=1>", "<b>Bold</b> <sprite=1>"},   // kept as text; the label shows it plainly
        {"Tab\there\nand\r\x7f" "DEL", "TabhereandDEL"},
        {"C1\xc2\x85" "next", "C1next"},
        {"rtl\xe2\x80\xaeoverride\xe2\x80\x8bzw\xef\xbb\xbf", "rtloverridezw"},
        {"bad\xff\xfe bytes\xc3", "bad bytes"},
        {"overlong\xc0\xaf slash", "overlong slash"},
        {"surrogate\xed\xa0\x80!", "surrogate!"},
        {cafe + std::string(70, '!'), cafe + std::string(60, '!')},
        {sixtyFourAccents + "\xc3\xa9", sixtyFourAccents},
        {"\xf0\x9f\x8e\xb9 Piano", "\xf0\x9f\x8e\xb9 Piano"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(PromoContent::DisplayName(c.field), c.shown);
        EXPECT_EQ(PromoContent::DisplayName(c.shown), c.shown) << "cleaning a clean name changes nothing";
    }
}

TEST(PromoContent, TheUrlOpenerRefusesWhatIsNoStoreOrHttpsAddress) {
    test::TestEngine t;
    struct Case {
        std::string url;
        bool opened;
    };
    // An accepted scheme is not enough: a space or a line break in the address refuses a market
    // link too.
    const std::vector<Case> cases = {
        {"market://details?id=com.example.tiles", true},
        {"https://example.org/", true},
        {"market://details?id=com.example.tiles\n", false},
        {"market://details?id=com.example tiles", false},
        {"market://details?id=com.example.tiles\r", false},
        {"javascript:alert(1)", false},
        {"http://example.org/", false},
        {"intent://details?id=com.example.tiles", false},
    };
    test::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(t.app.OpenURL(c.url), c.opened);
    }
    // The refused addresses must leave no entry, so the whole list is compared, in the order of
    // the calls.
    EXPECT_EQ(t.app.OpenedUrls(), (std::vector<std::string>{"market://details?id=com.example.tiles", "https://example.org/"}));
}

}  // namespace
}  // namespace kf
