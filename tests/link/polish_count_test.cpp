// The form a counted noun takes in the texts of the library, the panel and the bench.
#include "text/polish_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(PolishCount, NounFollowsTheNumber) {
    struct Case {
        std::int64_t count;
        const char *text;
    };
    const Case cases[] = {
        {0, "0 bajtów"},     {1, "1 bajt"},       {2, "2 bajty"},     {4, "4 bajty"},
        {5, "5 bajtów"},     {11, "11 bajtów"},   {12, "12 bajtów"},  {13, "13 bajtów"},
        {14, "14 bajtów"},   {21, "21 bajtów"},   {22, "22 bajty"},   {24, "24 bajty"},
        {101, "101 bajtów"}, {112, "112 bajtów"}, {122, "122 bajty"}, {256, "256 bajtów"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(polish::countOf(c.count, polish::kBytes), c.text) << c.count;
    }
}

} // namespace
