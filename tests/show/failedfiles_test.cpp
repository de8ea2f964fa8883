// The failed-files memo: a file is skipped while it stays as it failed, and forgotten on clear.
#include "failedfiles.h"
#include "testsupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(FailedFiles, RemembersAFileUntilItChangesOrIsCleared)
{
    TempDir dir;
    const std::string bad = dir.write("bad.png", "not a picture");
    const std::string other = dir.write("other.png", "not a picture");
    FailedFiles failed;
    EXPECT_FALSE(failed.contains(bad));
    failed.remember(bad);
    EXPECT_TRUE(failed.contains(bad));
    EXPECT_FALSE(failed.contains(other));  // same size and contents, another name

    // Copied anew with another size, or only touched: another file as far as the memo knows.
    dir.write("bad.png", "a picture now, maybe");
    EXPECT_FALSE(failed.contains(bad));
    failed.remember(bad);
    const timespec earlier[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, bad.c_str(), earlier, 0), 0);
    EXPECT_FALSE(failed.contains(bad));

    failed.remember(bad);
    ASSERT_EQ(unlink(bad.c_str()), 0);
    EXPECT_FALSE(failed.contains(bad));  // gone: nothing to skip, the load fails by itself
    failed.remember(bad);              // nor anything to remember
    dir.write("bad.png", "a picture now, maybe");
    EXPECT_FALSE(failed.contains(bad));

    failed.remember(other);
    failed.clear();
    EXPECT_FALSE(failed.contains(other));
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
