// The whole show inside a memory cgroup the size of the handheld's: every picture that fits is
// shown, the rest are skipped, the keys are answered, and the cgroup never kills a process.
#include "harness.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace {

const long long MiB = 1024 * 1024;
const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0},
    kOrange{255, 128, 0}, kMagenta{255, 0, 255}, kCyan{0, 255, 255}, kWhite{255, 255, 255};
enum Button { SELECT = 9, R = 11 };

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    out.close();
    return !out.fail();
}

// The mount point of the first mount line whose type is `type` and, for v1, whose options
// hold "memory".
std::string mountOf(const std::string& type)
{
    std::istringstream mounts(readText("/proc/self/mountinfo"));
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream before(line.substr(0, line.find(" - ")));
        std::istringstream after(line.substr(line.find(" - ") + 3));
        std::string id, parent, device, root, point, fsType, source, options;
        before >> id >> parent >> device >> root >> point;
        after >> fsType >> source >> options;
        if (fsType == type && (type == "cgroup2" || ("," + options + ",").find(",memory,") != std::string::npos))
            return point;
    }
    return "";
}

// This process's cgroup path in the hierarchy of /proc/self/cgroup's line whose controllers
// are `controllers` ("" for v2, "memory" for v1).
std::string ownGroup(const std::string& controllers)
{
    std::istringstream lines(readText("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find(':'), b = line.find(':', a + 1);
        const std::string c = "," + line.substr(a + 1, b - a - 1) + ",";
        if (b != std::string::npos && (controllers.empty() ? c == ",," : c.find(",memory,") != std::string::npos))
            return line.substr(b + 1);
    }
    return "";
}

// A memory cgroup made for one test: v2 at the root of its mount where the memory controller
// can be had there, else v1 below this process's own memory cgroup. Removed at the end.
class MemoryGroup {
public:
    explicit MemoryGroup(long long limitBytes)
    {
        const std::string v2 = mountOf("cgroup2");
        if (!v2.empty() && (" " + readText(v2 + "/cgroup.controllers")).find(" memory") != std::string::npos) {
            if (readText(v2 + "/cgroup.subtree_control").find("memory") == std::string::npos)
                writeText(v2 + "/cgroup.subtree_control", "+memory");
            make(v2 + "/dova-memory-e2e-" + std::to_string(getpid()), v2 + ownGroup(""), true, limitBytes);
        }
        const std::string v1 = mountOf("cgroup");
        if (dir.empty() && !v1.empty())
            make(v1 + ownGroup("memory") + "/dova-memory-e2e-" + std::to_string(getpid()), v1 + ownGroup("memory"),
                 false, limitBytes);
    }
    ~MemoryGroup()
    {
        if (!dir.empty())
            rmdir(dir.c_str());
    }
    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    // Why no group could be made; "" when one was.
    const std::string& failure() const { return why; }
    // Runs start with this process inside the group, so that what it starts is too.
    template <class Start>
    void inside(Start start)
    {
        const bool moved = writeText(dir + "/cgroup.procs", std::to_string(getpid()));
        start();
        if (moved)
            writeText(home + "/cgroup.procs", std::to_string(getpid()));
    }
    // Processes the group's out-of-memory killer has ended.
    long long oomKills() const
    {
        const std::string text = readText(dir + (v2 ? "/memory.events" : "/memory.oom_control"));
        const size_t at = text.find("oom_kill ");
        return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 9);
    }
    long long peakBytes() const
    {
        return std::atoll(readText(dir + (v2 ? "/memory.peak" : "/memory.max_usage_in_bytes")).c_str());
    }

private:
    void make(const std::string& path, const std::string& own, bool isV2, long long limitBytes)
    {
        if (mkdir(path.c_str(), 0755) != 0) {
            why = "cannot make " + path;
            return;
        }
        const std::string limit = std::to_string(limitBytes);
        // No swap either, so that the limit is the memory the show has, as on the device.
        const bool limited = isV2 ? writeText(path + "/memory.max", limit)
                                  : writeText(path + "/memory.limit_in_bytes", limit);
        if (isV2)
            writeText(path + "/memory.swap.max", "0");
        else
            writeText(path + "/memory.memsw.limit_in_bytes", limit);
        if (!limited) {
            rmdir(path.c_str());
            why = "cannot limit " + path;
            return;
        }
        why.clear();
        dir = path;
        home = own;
        v2 = isV2;
    }

    std::string dir, home, why = "no memory cgroup hierarchy is mounted";
    bool v2 = false;
};

// convert with the picture's arguments, the encoder's, and the file to write.
std::string convert(const std::vector<std::string>& picture, const std::vector<std::string>& encoder,
                    const std::string& file)
{
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), picture.begin(), picture.end());
    argv.insert(argv.end(), encoder.begin(), encoder.end());
    argv.push_back(file);
    return runProgram(argv) == 0 ? "" : "convert failed: " + file;
}

// The JPEG at path with an Exif segment saying orientation 6 put right after its start.
bool tagOrientation6(const std::string& path)
{
    std::string jpeg = readText(path);
    const std::string tiff = std::string("MM\0\x2A\0\0\0\x08", 8) + std::string("\0\x01", 2)
                             + std::string("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) + std::string(4, '\0');
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const size_t length = body.size() + 2;
    const std::string app1 = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
    if (jpeg.size() < 2)
        return false;
    jpeg.insert(2, app1);
    return writeText(path, jpeg);
}

struct Picture {
    std::string name;
    Rgb colour;       // what the middle of the screen shows
    bool fits32;      // shown inside 32 MB
};

class Memory : public testing::Test {
protected:
    Memory() : folder(false) {}

    // The card: one picture of each kind a camera or phone gives, each in a colour of its own.
    void makeCard()
    {
        const std::string p = folder.file("pictures/");
        // Sampled as cameras sample: chroma at half the resolution each way.
        const std::vector<std::string> jpeg = {"-sampling-factor", "2x2", "-quality", "90"};
        const std::vector<std::string> progressive = {"-interlace", "JPEG", "-sampling-factor", "2x2", "-quality", "90"};
        ASSERT_EQ(convert({"-size", "4000x3000", "xc:red"}, jpeg, p + "a.jpg"), "");
        // 8-bit RGB, as a photo is stored: a plain colour would otherwise get a palette.
        ASSERT_EQ(convert({"-size", "4000x3000", "xc:lime"}, {}, "PNG24:" + p + "b.png"), "");
        ASSERT_EQ(convert({"-size", "6000x4000", "xc:blue"}, jpeg, p + "c.jpg"), "");
        // Stored on its side: its left half is the upright picture's top.
        ASSERT_EQ(convert({"-size", "2000x3000", "xc:yellow", "-size", "2000x3000", "xc:#ff8000", "+append"}, jpeg,
                          p + "d.jpg"),
                  "");
        ASSERT_TRUE(tagOrientation6(p + "d.jpg"));
        ASSERT_EQ(convert({"-size", "2592x1944", "xc:magenta"}, progressive, p + "e.jpg"), "");
        ASSERT_EQ(convert({"-size", "4000x3000", "xc:cyan"}, progressive, p + "f.jpg"), "");
        ASSERT_EQ(convert({"-size", "4000x3000", "xc:white"}, {}, p + "g.gif"), "");
        folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);
    }

    // Shows the card inside a group of limitBytes; each picture that fits must come, in order.
    void showCard(long long limitBytes)
    {
#ifdef DOVA_UNDER_EMULATION
        GTEST_SKIP() << "under an emulator its own memory would count against the group";
#endif
#ifdef DOVA_UNDER_SANITIZER
        GTEST_SKIP() << "a sanitizer's shadow memory and quarantine would count against the group";
#endif
        if (geteuid() != 0)
            GTEST_SKIP() << "making a memory cgroup needs root";
        MemoryGroup group(limitBytes);
        if (!group.failure().empty())
            GTEST_SKIP() << group.failure();
        ASSERT_NO_FATAL_FAILURE(makeCard());
        const bool small = limitBytes < 64 * MiB;
        const Picture card[] = {
            {"a.jpg", kRed, true},    {"b.png", kGreen, true},    {"c.jpg", kBlue, true},
            {"d.jpg", kYellow, true}, {"e.jpg", kMagenta, true}, {"f.jpg", kCyan, true},
            {"g.gif", kWhite, true},
        };
        std::unique_ptr<Dova> dova;
        group.inside([&] { dova.reset(new Dova(display, folder)); });
        ASSERT_TRUE(dova->waitFor([](const Image& i) { return countNear(i, kCyan, 0, 0, 160, 16) > 20; }))
            << dova->errors();
        ASSERT_TRUE(dova->key("Return"));
        bool first = true;
        for (const Picture& p : card) {
            if (small && !p.fits32)
                continue;  // skipped: the next one comes instead
            if (!first)
                dova->press(R);
            first = false;
            EXPECT_TRUE(dova->waitFor([&](const Image& i) { return showing(i, p); }, 120000)) << p.name;
        }
        dova->press(SELECT);
        EXPECT_EQ(dova->wait(60000), 0);
        EXPECT_EQ(group.oomKills(), 0);
        RecordProperty("peak_kib", static_cast<int>(group.peakBytes() / 1024));
    }

    // The picture's colour in the middle; the portrait upright as a 180-pixel column with its
    // top yellow and its bottom orange, black beside it.
    static bool showing(const Image& img, const Picture& p)
    {
        if (p.name != "d.jpg")
            return near(img.at(160, 120), p.colour) && near(img.at(5, 5), p.colour);
        return near(img.at(160, 40), kYellow) && near(img.at(160, 200), kOrange) && near(img.at(20, 120), kBlack)
               && near(img.at(300, 120), kBlack);
    }

    Display display;
    RunFolder folder;
};

}  // namespace

TEST_F(Memory, The32MegabyteHandheldShowsEveryPictureThatFitsAndKillsNothing)
{
    showCard(32 * MiB);
}

TEST_F(Memory, In64MegabytesEveryPictureIsShown)
{
    showCard(64 * MiB);
}
