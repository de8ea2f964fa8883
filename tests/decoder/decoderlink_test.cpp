// The show's link to its decoder children: the decoder process serves one link at a time and
// the others fork their own, each into an area of its own; the children the show forked
// itself are gone before the hand-over.
#include "badpictures.h"
#include "decoderlink.h"
#include "decodertest.h"
#include "memoryroom.h"
#include "picturecheck.h"
#include "programend.h"
#include "shownpicture.h"

#include <poll.h>

namespace {

// One decode of a file on a link: the open picture, kept until the decode is over.
struct Job {
    std::string file;
    int fd;
    explicit Job(const std::string& path) : file(path), fd(openRegular(path)) {}
    ~Job() { close(fd); }
    bool start(DecoderLink& link) const
    {
        const DecodeLimits limits = decodeLimits(0, 0, 1 << 20, unboundedRoom);
        return fd >= 0 && link.start(DecodeJob{fd, file, 0, testScreen()->format}, limits);
    }
};

// Waits until the link's child has ended by itself; its status.
int waitEnded(DecoderLink& link)
{
    int status = kDecodeKilled;
    while (link.msLeft() > 0) {
        pollfd p{link.readable(), POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && link.ended(&status))
            return status;
    }
    return kDecodeKilled;
}

bool cleanExit(int status)
{
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs body in a child process, the show of its own; true when it failed nothing (its
// failures are reported from there). This process keeps none of the show's state.
bool asShow(void (*body)())
{
    fflush(stdout);
    const pid_t show = fork();
    if (show == 0) {
        body();
        fflush(stdout);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    return show > 0 && waitpid(show, &status, 0) == show && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void twoLinksAtOnce()
{
    ASSERT_TRUE(startDecoderProcess());
    ASSERT_TRUE(decoderProcessNamed());
    TempDir dir;
    const Job wide(dir.write("wide.bmp", bmp(200, 100)));
    const Job tall(dir.write("tall.bmp", bmp(90, 300)));
    {
        DecoderLink first, second;
        EXPECT_EQ(&first.result(), decoderProcessArea());
        EXPECT_NE(&second.result(), decoderProcessArea());
        ASSERT_TRUE(wide.start(first));
        ASSERT_TRUE(tall.start(second));
        EXPECT_TRUE(cleanExit(waitEnded(first)));
        EXPECT_TRUE(cleanExit(waitEnded(second)));
        for (auto [link, job] : {std::pair{&first, &wide}, std::pair{&second, &tall}}) {
            SDL_Surface* want = loadShownPicture(job->file, 0, testScreen()->format);
            SDL_Surface* got = takePicture(link->result(), testScreen()->format);
            EXPECT_TRUE(samePixels(want, got)) << job->file;
            SDL_FreeSurface(want);
            SDL_FreeSurface(got);
        }
    }
    // Given back with its link: the next link has it.
    DecoderLink next;
    EXPECT_EQ(&next.result(), decoderProcessArea());
    endDecoderProcess();
}

}  // namespace

// Two links at once, as two loaders would have: were the second to claim the decoder process,
// or to read its area, one of the two pictures would come back as the other.
TEST(DecoderLink, TheDecoderProcessServesOneLinkAndEveryOtherForksItsOwn)
{
    EXPECT_TRUE(asShow(twoLinksAtOnce));
}

namespace {

int report = -1;

// The hand-over as the show makes it: the link's own children ended first, then the process
// is replaced, its exit goes no further.
void handOver()
{
    endDecoderChildren();
    const int left = static_cast<int>(childrenOf(getpid()).size());
    [[maybe_unused]] ssize_t n = write(report, &left, sizeof left);
    _exit(0);
}

}  // namespace

// A child the show forked itself and that still decodes when the show exits would live on
// under the device menu, which replaces the show in the same process: endDecoderChildren,
// the hand-over's first step, ends every one of them.
TEST(DecoderLink, ChildrenTheShowForkedEndBeforeTheHandOver)
{
    TempDir dir;
    const std::string hang = dir.write("hang.gif", hangingFile());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(stdout);
    const pid_t show = fork();
    if (show == 0) {
        report = fds[1];
        setProgramEnd(handOver);
        DecoderLink link;
        const Job job(hang);
        const int running = job.start(link) ? static_cast<int>(childrenOf(getpid()).size()) : -1;
        [[maybe_unused]] ssize_t n = write(report, &running, sizeof running);
        exit(0);
    }
    close(fds[1]);
    int running = -1, left = -1;
    EXPECT_EQ(read(fds[0], &running, sizeof running), ssize_t(sizeof running));
    EXPECT_EQ(read(fds[0], &left, sizeof left), ssize_t(sizeof left));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(show, &status, 0), show);
    EXPECT_EQ(running, 1);  // the decode under way when the show exits
    EXPECT_EQ(left, 0);
}
