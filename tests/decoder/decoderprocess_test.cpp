// The decoder process: a lost one is reaped and leaves the show to fork its own children.
#include "badpictures.h"
#include "decodertest.h"
#include "shownpicture.h"

#include <csignal>

namespace {

class DecoderProcessTest : public DecoderTest {};

}  // namespace

// A decoder process that is gone leaves the show to fork its own children, at once.
TEST_P(DecoderProcessTest, LostDecoderProcessLeavesTheShowToForkItsOwn)
{
    if (!GetParam())
        GTEST_SKIP() << "no decoder process to lose";
    const std::string file = dir.write("p.bmp", bmp(200, 100));
    SDL_Surface* plain = loadShownPicture(file, 0, testScreen()->format);
    const std::vector<pid_t> ours = childrenOf(getpid());
    ASSERT_EQ(ours.size(), 1u);
    loader->prefetch(dir.write("hang.gif", hangingFile()), 0);
    ASSERT_TRUE(childrenBecome(1));
    kill(ours[0], SIGKILL);
    askedUntilStop = 5;
    // Its child died with it, or the show's own was abandoned.
    EXPECT_EQ(loader->load(dir.path() + "/hang.gif", 0, &countdown), nullptr);
    SDL_Surface* got = loader->load(file, 0, nullptr);
    EXPECT_TRUE(samePixels(plain, got));
    EXPECT_TRUE(childrenOf(getpid()).empty());  // the decoder process reaped, no child left
    SDL_FreeSurface(got);
    SDL_FreeSurface(plain);
}

// A decoder process killed from outside while the show stands still (no press, no decode)
// is reaped when it dies, not at the next request; the show then forks its own children.
TEST_P(DecoderProcessTest, KilledDecoderProcessIsReapedWhenItDies)
{
    if (!GetParam())
        GTEST_SKIP() << "no decoder process to kill";
    const std::vector<pid_t> ours = childrenOf(getpid());
    ASSERT_EQ(ours.size(), 1u);
    kill(ours[0], SIGKILL);
    for (int tries = 0; tries < 500 && !childrenOf(getpid()).empty(); ++tries)
        usleep(10000);
    EXPECT_TRUE(childrenOf(getpid()).empty()) << "a zombie waits for the next press";
    const std::string file = dir.write("p.bmp", bmp(200, 100));
    SDL_Surface* plain = loadShownPicture(file, 0, testScreen()->format);
    SDL_Surface* got = loader->load(file, 0, nullptr);
    EXPECT_TRUE(samePixels(plain, got));
    EXPECT_TRUE(childrenOf(getpid()).empty());
    SDL_FreeSurface(got);
    SDL_FreeSurface(plain);
}

INSTANTIATE_TEST_SUITE_P(ChildrenForkedBy, DecoderProcessTest, testing::Values(false, true), forkedBy);
