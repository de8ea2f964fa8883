// The failed-files memo: a file is remembered with the stamp it failed with until clear.
#include "failedfiles.h"

#include <gtest/gtest.h>

TEST(FailedFiles, RemembersEachFileWithItsStampUntilCleared)
{
    FailedFiles failed;
    EXPECT_EQ(failed.failedAs("/a.png"), nullptr);
    failed.remember("/a.png", FileStamp{13, 7});
    failed.remember("/b.png", FileStamp{13, 7});
    ASSERT_NE(failed.failedAs("/a.png"), nullptr);
    EXPECT_EQ(*failed.failedAs("/a.png"), (FileStamp{13, 7}));
    failed.remember("/a.png", FileStamp{20, 9});  // failed again as another file
    EXPECT_EQ(*failed.failedAs("/a.png"), (FileStamp{20, 9}));
    EXPECT_EQ(failed.failedAs("/c.png"), nullptr);
    failed.clear();
    EXPECT_EQ(failed.failedAs("/a.png"), nullptr);
    EXPECT_EQ(failed.failedAs("/b.png"), nullptr);
}

TEST(FailedFiles, ForgivesEachFileOnceUntilCleared)
{
    FailedFiles failed;
    EXPECT_TRUE(failed.forgiveOnce("/a.png"));
    EXPECT_TRUE(failed.forgiveOnce("/b.png"));
    EXPECT_FALSE(failed.forgiveOnce("/a.png"));
    failed.clear();
    EXPECT_TRUE(failed.forgiveOnce("/a.png"));
}
