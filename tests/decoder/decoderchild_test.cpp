// The decoder child: contained with only the picture and its channel, under its limits and
// filter, and gone with the show however the show ends.
#include "badpictures.h"
#include "decodertest.h"

#include <csignal>
#include <dirent.h>

namespace {

class DecoderChildTest : public DecoderTest {};

}  // namespace

TEST_P(DecoderChildTest, ChildRunsContainedWithOnlyThePictureAndItsChannel)
{
    // Sanitizer builds keep standard error, where the sanitizers report (and the quiet decode
    // keeps a copy of it while it silences the decoder).
#ifdef DOVA_SANITIZE
    char ours[512];
    const ssize_t oursLength = readlink("/proc/self/fd/2", ours, sizeof ours);
    const std::string errors(ours, oursLength > 0 ? static_cast<size_t>(oursLength) : 0);
#else
    const std::string errors;
#endif
    const std::string file = dir.write("hang.gif", hangingFile());
    loader->prefetch(file, 0);
    ASSERT_TRUE(childrenBecome(1));
    std::vector<pid_t> pids = children();
    const std::string proc = "/proc/" + std::to_string(pids[0]);
    // The decoder reads the picture the show opened (the decode may read a copy of that
    // descriptor); every other inherited descriptor goes.
    std::vector<std::string> targets;
    for (int tries = 0; tries < 500; ++tries) {
        targets.clear();
        if (DIR* fds = opendir((proc + "/fd").c_str())) {
            while (dirent* e = readdir(fds)) {
                char target[512];
                const ssize_t n = readlinkat(dirfd(fds), e->d_name, target, sizeof target - 1);
                // The quiet decode's /dev/null (refused by the filter where there is one).
                const std::string name(target, n > 0 ? static_cast<size_t>(n) : 0);
                const bool null = name.size() >= 9 && name.compare(name.size() - 9, 9, "/dev/null") == 0;
                if (e->d_name[0] != '.' && n > 0 && !null && name != errors)
                    targets.push_back(name);
            }
            closedir(fds);
        }
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        if (targets.size() == 2 && std::find(targets.begin(), targets.end(), file) != targets.end())
            break;
        usleep(10000);
    }
    ASSERT_EQ(targets.size(), 2u) << ::testing::PrintToString(targets);
    EXPECT_EQ(targets[0], file);
    EXPECT_EQ(targets[1].rfind("pipe:", 0), 0u) << targets[1];

    // The child sets its limits, the open-files one last, and then loads its filter after the
    // descriptors are in place: under emulation that can come a while later.
    const Containment platform = platformContainment();
    std::string limits;
    for (int tries = 0; tries < 500; ++tries) {
        limits = slurp(proc + "/limits");
        const bool filtered = !platform.filter || slurp(proc + "/status").find("Seccomp:\t2") != std::string::npos;
        if (limits.find("Max open files            8 ") != std::string::npos && filtered)
            break;
        usleep(10000);
    }
    EXPECT_NE(limits.find("Max cpu time              5"), std::string::npos) << limits;  // a small picture: the floor
    EXPECT_NE(limits.find("Max core file size        0"), std::string::npos) << limits;
    if (platform.addressSpace)
        EXPECT_EQ(limits.find("Max address space         unlimited"), std::string::npos) << limits;
    else
        std::printf("address-space limit not checked: this platform does not apply it (emulation)\n");
    if (platform.filter)
        EXPECT_NE(slurp(proc + "/status").find("Seccomp:\t2"), std::string::npos);
    else
        std::printf("system-call filter not checked: this platform refuses filters (emulation)\n");

    loader->cancel();
    EXPECT_TRUE(childrenBecome(0));
}

// However the show ends, SIGKILL included, its decoder child goes with it.
TEST_P(DecoderChildTest, ChildDiesWithTheShow)
{
    const std::string file = dir.write("hang.gif", hangingFile());
    const pid_t adopter = fork();
    if (adopter == 0) {
        // Orphans come here, so that the decoder child can be waited for once its show is gone.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        int fds[2];
        if (pipe(fds) != 0)
            _exit(2);
        const pid_t show = fork();
        if (show == 0) {
            if (GetParam() && (!startDecoderProcess() || !decoderProcessNamed()))
                _exit(2);
            PictureLoader showLoader(testScreen()->format);
            showLoader.prefetch(file, 0);
            childrenBecome(1);
            const std::vector<pid_t> decoders = children();
            const pid_t decoder = decoders.size() == 1 ? decoders[0] : 0;
            [[maybe_unused]] ssize_t told = write(fds[1], &decoder, sizeof decoder);
            for (;;)
                pause();
        }
        pid_t decoder = 0;
        if (show < 0 || read(fds[0], &decoder, sizeof decoder) != sizeof decoder || decoder <= 0)
            _exit(3);
        // Decoding: past the start, where a show already gone makes the child end by itself.
        // The picture on descriptor 1 tells: the child moves it there after the death signal
        // is set (it has it open from the fork on, as the show keeps it until the job ends).
        for (int tries = 0; tries < 500 && !onDescriptorOne(decoder, file); ++tries)
            usleep(10000);
        kill(show, SIGKILL);
        waitpid(show, nullptr, 0);
        // Its own limits would end the hanging decode only after seconds of processor time.
        // Through the decoder process, the child is this one's only once that has gone too.
        // Under qemu-user, which keeps the adopter request to itself, it goes to init instead:
        // then only its end is seen, not how.
        int status = 0;
        pid_t ended = 0;
        for (int tries = 0; tries < 200 && ended != decoder && !(ended < 0 && gone(decoder)); ++tries) {
            usleep(10000);
            ended = waitpid(decoder, &status, WNOHANG);
        }
        if (ended == decoder)
            _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 0 : 4);
        _exit(gone(decoder) ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(adopter, &status, 0), adopter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(ChildrenForkedBy, DecoderChildTest, testing::Values(false, true), forkedBy);
