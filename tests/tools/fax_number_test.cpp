// The fax number rule that faxrender, the queue's filter and faxsend share.
#include "tools/common/fax_number.h"

#include <gtest/gtest.h>

namespace {

TEST(FaxNumber, WrittenNumbersAreDialledWithoutTheirPunctuation)
{
    const struct {
        std::string written;
        const char* prefix;
        std::string dialled;
    } cases[] = {
        {"5550100", "", "5550100"},
        {"+7 (495) 555-01-01", "", "+7495555-01-01"},
        {"555.010.0100", "", "5550100100"},
        {"(555) 010-0100", "", "555010-0100"},
        {"\t555 0100 ", "", "5550100"},
        {"0P5550102#*", "", "0P5550102#*"},
        {"5550100", "9", "95550100"},
        {"+1 555 0101", "9 P", "9P+15550101"},  // the prefix is written as numbers are
        {std::string(63, '7'), "", std::string(63, '7')},
        {"(" + std::string(60, '1') + ") 22", "", std::string(60, '1') + "22"},
    };
    for (const auto& c : cases) {
        std::string dialled, error;
        EXPECT_TRUE(FaxNumberDialled(c.written, c.prefix, &dialled, &error)) << c.written << ": " << error;
        EXPECT_EQ(dialled, c.dialled) << c.written;
    }
}

TEST(FaxNumber, WhatCannotBeDialledIsRefusedAndNamed)
{
    const struct {
        std::string written;
        const char* prefix;
        const char* says;
    } cases[] = {
        {"", "", "an empty fax number"},
        {"   ", "", "has nothing to dial"},
        {" ( ) . ", "", "has nothing to dial"},
        {"", "9", "an empty fax number"},  // a prefix alone dials no one
        {"555p0100", "", "holds \"p\" at character 4"},
        {"555,0100", "", "holds \",\" at character 4"},
        {"555\x1b%-12345X", "", "holds the byte 0x1B at character 4"},
        {"555\n0100", "", "holds the byte 0x0A at character 4"},
        {"5550100", "9w", "the dialling prefix \"9w\" holds \"w\""},
        {"\xd0\x9d\xd0\xbe\xd0\xbc\xd0\xb5\xd1\x80", "", "the byte 0xD0 at character 1"},
        {std::string(64, '7'), "", "dials 64 characters; a fax number dials at most 63"},
        {std::string(62, '7'), "99", "dials 64 characters with its prefix"},
    };
    for (const auto& c : cases) {
        std::string dialled = "unchanged", error;
        EXPECT_FALSE(FaxNumberDialled(c.written, c.prefix, &dialled, &error)) << c.written;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(dialled, "unchanged");
    }
}

TEST(FaxNumber, MessagesShowANumberCutAndEscaped)
{
    std::string dialled, error;
    ASSERT_FALSE(FaxNumberDialled(std::string(10000, '5') + "x", "", &dialled, &error));
    EXPECT_LT(error.size(), 200u) << error;
    EXPECT_NE(error.find("\"" + std::string(32, '5') + "...\""), std::string::npos) << error;

    // A number that carries a line break cannot start a line of its own in a filter's messages.
    ASSERT_FALSE(FaxNumberDialled("5\nERROR: x", "", &dialled, &error));
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find("5\\x0AERROR: x"), std::string::npos) << error;
}

}  // namespace
