// The shown history: pictures by file and orientation, at most eight, giving way to memory.
#include "shownhistory.h"

#include "memoryroom.h"

#include <gtest/gtest.h>

namespace {

const unsigned long long kShown = 320 * 240 * 2;

SDL_Surface* shownPicture()
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
}

const FileStamp kStamp{13, 7};

bool holds(const ShownHistory& history, const std::string& file, int orientation)
{
    return history.stampOf(file, orientation) != nullptr;
}

std::string name(int i)
{
    return "/card/" + std::to_string(i) + ".jpg";
}

}  // namespace

TEST(ShownHistory, HandsOverEachPictureByFileAndOrientationOnce)
{
    ShownHistory history;
    SDL_Surface* upright = shownPicture();
    SDL_Surface* turned = shownPicture();
    ASSERT_EQ(pictureBytes(upright), kShown);
    history.keep("/card/a.jpg", 0, kStamp, upright, unboundedRoom);
    history.keep("/card/a.jpg", 2, FileStamp{20, 9}, turned, unboundedRoom);
    EXPECT_FALSE(holds(history, "/card/b.jpg", 0));
    EXPECT_FALSE(holds(history, "/card/a.jpg", 1));
    EXPECT_EQ(history.take("/card/a.jpg", 1), nullptr);
    ASSERT_TRUE(holds(history, "/card/a.jpg", 2));
    EXPECT_EQ(*history.stampOf("/card/a.jpg", 2), (FileStamp{20, 9}));
    FileStamp stamp{0, 0};
    SDL_Surface* taken = history.take("/card/a.jpg", 2, &stamp);
    EXPECT_EQ(taken, turned);
    EXPECT_EQ(stamp, (FileStamp{20, 9}));
    SDL_FreeSurface(taken);
    EXPECT_FALSE(holds(history, "/card/a.jpg", 2));
    EXPECT_EQ(history.take("/card/a.jpg", 2), nullptr);  // it went with the first take
    EXPECT_TRUE(holds(history, "/card/a.jpg", 0));
    // A file kept again stands once, as its newer picture; an unbounded room stays unbounded.
    SDL_Surface* again = shownPicture();
    history.keep("/card/a.jpg", 0, FileStamp{30, 1}, again, unboundedRoom);
    EXPECT_EQ(history.size(), 1);
    EXPECT_EQ(*history.stampOf("/card/a.jpg", 0), (FileStamp{30, 1}));
    taken = history.take("/card/a.jpg", 0);
    EXPECT_EQ(taken, again);
    SDL_FreeSurface(taken);
    history.keep("/card/a.jpg", 0, kStamp, nullptr, unboundedRoom);
    EXPECT_EQ(history.size(), 0);
}

TEST(ShownHistory, KeepsTheLastEightAtMost)
{
    ShownHistory history;
    for (int i = 0; i < 11; ++i)
        history.keep(name(i), 0, kStamp, shownPicture(), unboundedRoom);
    EXPECT_EQ(history.size(), ShownHistory::kMostKept);
    EXPECT_EQ(history.bytes(), ShownHistory::kMostKept * kShown);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(holds(history, name(i), 0), i >= 11 - ShownHistory::kMostKept) << i;
    history.clear();
    EXPECT_EQ(history.size(), 0);
    EXPECT_FALSE(holds(history, name(10), 0));
}

// Three kept, then a fourth with the room given: the oldest go until what they free makes up
// the margin; the new one goes too when even all three do not.
TEST(ShownHistory, GivesWayOldestFirstWhenTheRoomFallsBelowItsMargin)
{
    const unsigned long long margin = ShownHistory::kRoomMargin;
    const struct {
        unsigned long long room;
        int kept;        // after the fourth
        int oldestLeft;  // the oldest of the four still held
    } cases[] = {
        {unboundedRoom, 4, 0},
        {margin, 4, 0},
        {margin - 1, 3, 1},
        {margin - kShown - 1, 2, 2},
        {margin - 3 * kShown, 1, 3},
        {margin - 3 * kShown - 1, 0, 4},
        {0, 0, 4},
    };
    for (const auto& c : cases) {
        ShownHistory history;
        for (int i = 0; i < 3; ++i)
            history.keep(name(i), 0, kStamp, shownPicture(), unboundedRoom);
        history.keep(name(3), 0, kStamp, shownPicture(), c.room);
        EXPECT_EQ(history.size(), c.kept) << c.room;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(holds(history, name(i), 0), i >= c.oldestLeft) << c.room << " " << i;
    }
}
