// Sprite sheets' JSON frame lists: a good list with every field, and broken ones that are refused with a reason
// rather than throwing or turning an out-of-range number into a frame.
#include <gtest/gtest.h>

#include <string>

#include "platform/Sprites.h"

namespace kf {
namespace {

// The tests feed JSON text straight to SpriteLibrary::Parse, with no image loaded. A good sheet
// comes back as a filled optional whose fields are compared one by one; a refused one comes back
// empty, with the reason in the error string.
TEST(SpriteSheet, EveryFieldOfAFrameListIsRead) {
    std::string error;
    auto sheet = SpriteLibrary::Parse(
        R"({"image":"x.png","pixelsPerUnit":2.5,"frames":[{"name":"a","x":3,"y":4,"w":10,"h":20,"border":[1,2,3,4]},)"
        R"({"w":0,"h":2147483647}],"colors":{"bg":"#112233","fg":"#11223344","bad":"red"}})",
        "test", &error);
    ASSERT_TRUE(sheet) << error;
    EXPECT_EQ(sheet->imageFile, "x.png");
    EXPECT_FLOAT_EQ(sheet->pixelsPerUnit, 2.5f);
    ASSERT_EQ(sheet->frames.size(), 2u);
    const SpriteFrame& a = sheet->frames[0];
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.x, 3);
    EXPECT_EQ(a.y, 4);
    EXPECT_EQ(a.w, 10);
    EXPECT_EQ(a.h, 20);
    EXPECT_EQ(a.border[2], 3);
    EXPECT_EQ(sheet->frames[1].name, "1") << "a frame without a name is named after its index";
    // The largest 32-bit int is still accepted as a height, and 0 as a width, so the limits
    // themselves are in range.
    EXPECT_EQ(sheet->frames[1].h, 2147483647);
    // Three colours are listed but "red" is not in hex form: that entry is left out and the sheet
    // is still accepted.
    EXPECT_EQ(sheet->colors.size(), 2u);
    // Size is the frame divided by pixelsPerUnit: 10 / 2.5 = 4 and 20 / 2.5 = 8.
    EXPECT_EQ((Sprite{&*sheet, 0}.Size()), (Vector2{4, 8}));
}

TEST(SpriteSheet, BrokenFrameListsAreRefusedWithAReason) {
    struct Case {
        const char* json;
        const char* reason;
    };
    // Several numbers are picked to catch a careless conversion. 4294967301 is 2^32 + 5 and would
    // wrap to a plausible width of 5; 1e300 does not fit a float, and 1e-40 is below the smallest
    // normal one.
    const Case cases[] = {
        {R"({"frames":[{"w":1,"h":1,"name":5}]})", "frame 0 has a name that is not a string"},
        {R"({"frames":[{"w":1,"h":1,"x":null}]})", "frame 0 has an x or y"},
        {R"({"frames":[{"w":1,"h":1,"y":"3"}]})", "frame 0 has an x or y"},
        {R"({"frames":[{"w":1,"h":1,"x":1e20}]})", "frame 0 has an x or y"},
        {R"({"frames":[{"w":1,"h":1},{"w":4294967301,"h":1}]})", "frame 1 has no whole w and h"},
        {R"({"frames":[{"w":-1,"h":1}]})", "frame 0 has no whole w and h"},
        {R"({"frames":[{"w":1.5,"h":1}]})", "frame 0 has no whole w and h"},
        {R"({"frames":[{"h":1}]})", "frame 0 has no whole w and h"},
        {R"({"frames":[7]})", "frame 0 is not an object"},
        {R"({"frames":[],"image":5})", "\"image\" is not a string"},
        {R"({"frames":[],"pixelsPerUnit":1e-40})", "pixelsPerUnit must be"},
        {R"({"frames":[],"pixelsPerUnit":0})", "pixelsPerUnit must be"},
        {R"({"frames":[],"pixelsPerUnit":1e300})", "pixelsPerUnit must be"},
        {R"({"frames":{}})", "no \"frames\" array"},
        {R"([1,2])", "not a JSON object"},
    };
    for (const auto& c : cases) {
        std::string error;
        // Declared outside the macro so that the result can still be checked after the call.
        std::optional<SpriteSheet> sheet;
        EXPECT_NO_THROW(sheet = SpriteLibrary::Parse(c.json, "test", &error)) << c.json;
        EXPECT_FALSE(sheet) << c.json;
        // Only a part of the message is compared, so its wording may grow around the reason.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << ": " << error;
    }
}

}  // namespace
}  // namespace kf
