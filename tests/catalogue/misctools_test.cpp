// Small utilities: number text, path tail, set order.
#include "misctools.h"

#include <SDL.h>
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>

TEST(IntToString, DecimalWithSign)
{
    EXPECT_EQ(intToString(0), "0");
    EXPECT_EQ(intToString(-5), "-5");
    EXPECT_EQ(intToString(1234567), "1234567");
    EXPECT_EQ(intToString(INT_MIN), "-2147483648");
    EXPECT_EQ(intToString(INT_MAX), "2147483647");
}

TEST(Basename, LastComponent)
{
    const std::pair<std::string, std::string> cases[] = {
        {"photo.jpg", "photo.jpg"}, {"/", ""}, {"/mnt/sd/a/b.png", "b.png"},
        {"/mnt/sd/", ""}, {"", ""}, {"a//b", "b"}};
    for (const auto& c : cases)
        EXPECT_EQ(basename(c.first), c.second) << c.first;
}

TEST(StringSetToVector, KeepsByteOrder)
{
    EXPECT_TRUE(stringSetToVector({}).empty());
    std::vector<std::string> v = stringSetToVector({"b", "B", "1", ".x", "a"});
    EXPECT_EQ(v, (std::vector<std::string>{".x", "1", "B", "a", "b"}));
}

TEST(RandomInit, ReseedsTheSharedSequence)
{
    // Two seedings a few milliseconds apart give different sequences.
    randomInit();
    int first[4] = {rand(), rand(), rand(), rand()};
    SDL_Delay(5);
    randomInit();
    int second[4] = {rand(), rand(), rand(), rand()};
    EXPECT_FALSE(std::equal(first, first + 4, second));
}
