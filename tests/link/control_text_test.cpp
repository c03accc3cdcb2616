// The texts of the emulator's control channel that both its ends read: the
// name=value fields of its lines and the status byte of the status answer.
#include "control_channel/fields.h"
#include "control_channel/protocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Owned copies in the order read let one comparison check names, values, order and repeats
// together. The whole flag is not carried over, so a caller checks it apart.
Pairs pairsOf(const control::Fields &read) {
    Pairs pairs;
    for (const control::Field &field : read.fields) {
        pairs.emplace_back(field.name, field.value);
    }
    return pairs;
}

TEST(ControlFields, WordsStandBetweenBlanksTabsAndCarriageReturns) {
    using Words = std::vector<std::string_view>;
    // A run of separators counts as one and those at either end add no empty word: "\tdelay  \t
    // 250 " gives just "delay" and "250".
    const std::pair<const char *, Words> cases[] = {
        {"", {}},
        {" \t\r", {}},
        {"status", {"status"}},
        {"paper-out on\r", {"paper-out", "on"}},
        {"\tdelay  \t 250 ", {"delay", "250"}},
    };
    for (const auto &[line, expected] : cases) {
        EXPECT_EQ(control::words(line), expected) << '"' << line << '"';
    }
}

TEST(ControlFields, ReadsNameValueWordsAndTellsWhenOneIsNot) {
    struct Case {
        const char *text;
        Pairs fields;
        bool whole;
    };
    // The first '=' splits a word, so "fail=1=5,2=3" is the name fail with the value "1=5,2=3". A
    // word without '=' or with nothing before it is skipped and clears whole, yet reading goes on:
    // "a=1 word b=2" still yields both a and b.
    const Case cases[] = {
        {"", {}, true},
        {"seq=91 mode=2 len=0 reply=clean data=21",
         {{"seq", "91"}, {"mode", "2"}, {"len", "0"}, {"reply", "clean"}, {"data", "21"}},
         true},
        // The settings line: an empty value, and a value with '=' in it.
        {"delay=0 fail=", {{"delay", "0"}, {"fail", ""}}, true},
        {"fail=1=5,2=3", {{"fail", "1=5,2=3"}}, true},
        {"  a=1   b=2 ", {{"a", "1"}, {"b", "2"}}, true},
        {"a=1 word b=2", {{"a", "1"}, {"b", "2"}}, false},
        {"=5 a=1", {{"a", "1"}}, false},
        {"a=1 =", {{"a", "1"}}, false},
    };
    for (const Case &c : cases) {
        const control::Fields read = control::readFields(c.text);
        EXPECT_EQ(pairsOf(read), c.fields) << '"' << c.text << '"';
        EXPECT_EQ(read.whole, c.whole) << '"' << c.text << '"';
    }
}

TEST(ControlFields, ReadsBackWhatAddFieldWrote) {
    // The name fail stands twice, the second time with an empty value: neither may replace the
    // other, and their order must survive the round trip.
    const Pairs written = {{"silent", "off"},
                           {"nak-rate", "0.25"},
                           {"delay", "60000"},
                           {"fail", "1=5,2=3"},
                           {"fail", ""}};
    std::string text;
    for (const auto &[name, value] : written) {
        control::addField(text, name, value);
    }
    // The blank goes only between fields, with none before the first or after the last.
    EXPECT_EQ(text, "silent=off nak-rate=0.25 delay=60000 fail=1=5,2=3 fail=");
    const control::Fields read = control::readFields(text);
    EXPECT_TRUE(read.whole);
    EXPECT_EQ(pairsOf(read), written);
}

TEST(StatusByteText, EveryByteWrittenAsTheStatusAnswerReadsBack) {
    EXPECT_EQ(control::statusByteText(0x00), "0x00");
    EXPECT_EQ(control::statusByteText(0x64), "0x64");
    EXPECT_EQ(control::statusByteText(0xA0), "0xA0");
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const auto status = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(control::parseStatusByte(control::statusByteText(status)), status) << byte;
        const auto answer = control::parseStatus(control::statusText(status, {}));
        // Stops the test here, since the next line dereferences the optional.
        ASSERT_TRUE(answer.has_value()) << byte;
        EXPECT_EQ(answer->status, status);
    }
    // Lower-case digits are read too, although writing gives capitals; the x of the prefix has no
    // such freedom, as "0X64" below is refused.
    EXPECT_EQ(control::parseStatusByte("0xa0"), 0xA0);
    // Exactly two hex digits must follow the prefix, and a leading blank is not skipped.
    for (const char *bad : {"", "0x", "64", "0x6", "0x640", "0X64", "x64", "0x6G", " 0x64"}) {
        EXPECT_EQ(control::parseStatusByte(bad), std::nullopt) << '"' << bad << '"';
    }
}

TEST(StatusByteText, StatusAnswerNamesTheConditionsThatHold) {
    printer::ConditionSet holding;
    holding[printer::Condition::PaperOut] = true;
    holding[printer::Condition::Offline] = true;
    const std::string text = control::statusText(0x40, holding);
    EXPECT_EQ(text, "0x40 paper-out offline");
    const auto answer = control::parseStatus(text);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 0x40);
    EXPECT_EQ(answer->holding, holding);
    for (const printer::ConditionInfo &info : printer::kConditions) {
        // Comparing addresses demands the table's own entry, not an equal copy, and also fails if
        // two entries share one condition.
        EXPECT_EQ(&printer::conditionInfo(info.condition), &info) << info.name;
    }
}

} // namespace
