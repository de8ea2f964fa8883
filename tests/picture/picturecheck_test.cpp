// Opening a picture file: what is refused is held by show/pictureloader_test; here, what a
// file that opens comes with.
#include "picturecheck.h"
#include "testsupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

// The show may end while a decode has its picture open: the device menu it hands over to must
// not inherit a descriptor on the card.
TEST(OpenRegular, PictureOpensFromItsStartAndClosesOnExec)
{
    TempDir dir;
    const std::string file = dir.write("p.bmp", "BM picture");
    const std::string link = dir.path() + "/link.bmp";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    for (const std::string& path : {file, link}) {
        const int fd = openRegular(path);
        ASSERT_GE(fd, 0) << path;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << path;
        char first[2] = {0, 0};
        EXPECT_EQ(read(fd, first, 2), 2) << path;
        EXPECT_EQ(std::string(first, 2), "BM") << path;
        close(fd);
    }
}
