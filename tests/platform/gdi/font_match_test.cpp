// A shipped family's face is found under the configuration of the shipped packages' folders alone
// (what a process reads to match such a name) just as under the system's whole fontconfig
// configuration, which is the oracle: at every weight, both slants and in any case of the name.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/text/font_internal.h"

namespace {

TEST(FontMatch, ShippedFamiliesMatchAsUnderTheWholeConfiguration)
{
    const char* const families[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans",
                                    "DejaVu Serif",    "DejaVu Sans Mono", "liberation sans", "DEJAVU SERIF"};
    int compared = 0;
    for (const char* family : families)
        for (int weight = 0; weight <= 1000; weight += 25)
            for (const bool italic : {false, true}) {
                SCOPED_TRACE(testing::Message() << family << ", weight " << weight << ", italic " << italic);
                gdi::FaceSource whole, shipped;
                ASSERT_TRUE(gdi::FontListSystemMatch(family, weight, italic, false, whole));
                ASSERT_TRUE(gdi::FontListSystemMatch(family, weight, italic, true, shipped));
                EXPECT_EQ(shipped.file, whole.file);
                EXPECT_EQ(shipped.index, whole.index);
                EXPECT_EQ(shipped.family, whole.family);
                ++compared;
            }
    EXPECT_EQ(compared, 8 * 41 * 2);
}

// A name of no shipped family takes the whole configuration, whose aliases find its face: Arial
// is Liberation Sans's alias there, and unknown in the shipped folders.
TEST(FontMatch, OtherNamesTakeTheWholeConfigurationsAliases)
{
    gdi::FaceSource found;
    ASSERT_TRUE(gdi::FontListMatch(u"Arial", 400, false, 0, found));
    EXPECT_NE(found.file.find("LiberationSans-Regular.ttf"), std::string::npos) << found.file;
    gdi::FaceSource shippedOnly;
    if (gdi::FontListSystemMatch("Arial", 400, false, true, shippedOnly)) {
        EXPECT_EQ(shippedOnly.file.find("LiberationSans-Regular.ttf"), std::string::npos) << shippedOnly.file;
    }
}

}  // namespace
