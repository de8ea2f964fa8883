// Plug-in registry: candidates, names, loader messages, which file each choice runs.
#include "plugins.h"
#include "pluginclock.h"
#include "sdltools.h"
#include "testsupport.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

using Names = std::vector<std::string>;

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// A run folder with "plugins/" filled from the fixtures, a log for them, and the two frames.
class Registry : public testing::Test {
protected:
    Registry() : chdir(dir.path()), log(dir.path() + "/fixture.log")
    {
        setenv("DOVA_FIXTURE_LOG", log.c_str(), 1);
        oldFrame = sdlCreateSurface(320, 240, 0);
        newFrame = sdlCreateSurface(320, 240, 0);
        SDL_FillRect(oldFrame, nullptr, screenRGB(255, 255, 0));
        SDL_FillRect(newFrame, nullptr, screenRGB(0, 255, 255));
        blackScreen();
    }
    ~Registry() override
    {
        SDL_FreeSurface(oldFrame);
        SDL_FreeSurface(newFrame);
        unsetenv("DOVA_FIXTURE_LOG");
    }

    // Copies fixture `fixture`.so into plugins/ as `name`.
    void install(const std::string& fixture, const std::string& name)
    {
        dir.write("plugins/" + name, readFile(std::string(DOVA_TEST_PLUGIN_DIR) + "/" + fixture + ".so"));
    }
    void blackScreen() { SDL_FillRect(testScreen(), nullptr, 0); }
    std::string scan()
    {
        testing::internal::CaptureStdout();
        registry.scan();
        return testing::internal::GetCapturedStdout();
    }
    std::string call(int choice, unsigned int duration = 600000)
    {
        testing::internal::CaptureStdout();
        registry.call(choice, testScreen(), oldFrame, newFrame, duration);
        return testing::internal::GetCapturedStdout();
    }
    SDL_Color drawn() { return colorAt(testScreen(), 10, 10); }
    void clearLog() { std::ofstream(log, std::ios::trunc); }

    TempDir dir;
    ScopedChdir chdir;
    std::string log;
    SDL_Surface* oldFrame;
    SDL_Surface* newFrame;
    Plugins registry;
};

bool sameColor(SDL_Color c, int r, int g, int b)
{
    return c.r == r && c.g == g && c.b == b;
}

}  // namespace

TEST_F(Registry, NoFolderOrEmptyFolderOffersNoneOnly)
{
    EXPECT_EQ(scan(), "");
    EXPECT_EQ(registry.getNames(), Names{"None"});
    for (int choice : {0, 1, 2})
        EXPECT_EQ(call(choice), "");
    EXPECT_TRUE(sameColor(drawn(), 0, 0, 0));

    Plugins empty;
    dir.mkdir("plugins");
    dir.write("plugins/readme.txt", "x");
    empty.scan();
    EXPECT_EQ(empty.getNames(), Names{"None"});
}

TEST_F(Registry, CandidatesBySuffixInByteOrder)
{
    for (const char* name : {"b.so", "A.so", "c.SO", "d.so.1", "notes.txt", ".so"})
        install("fx_red", name);
    scan();
    EXPECT_EQ(registry.getNames(), (Names{"None", "Randon", "Red", "Red", "Red", "Red"}));

    // Which file is which choice: the order is ".so", "A.so", "b.so", "c.SO".
    const char* order[] = {"plugins/.so", "plugins/A.so", "plugins/b.so", "plugins/c.SO"};
    for (int k = 0; k < 4; ++k) {
        unlink(order[k]);
        EXPECT_NE(call(k + 2).find(order[k]), std::string::npos) << order[k];
    }
}

TEST_F(Registry, NamesFollowFileOrderAndChoicesRunTheirFile)
{
    install("fx_blue", "a.so");
    install("fx_red", "b.so");
    install("fx_green", "c.so");
    EXPECT_EQ(scan(), "");
    EXPECT_EQ(registry.getNames(), (Names{"None", "Randon", "Blue", "Red", "Green"}));

    const int expected[][3] = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}};
    for (int k = 0; k < 3; ++k) {
        blackScreen();
        EXPECT_EQ(call(k + 2), "");
        SDL_Color c = drawn();
        EXPECT_TRUE(sameColor(c, expected[k][0], expected[k][1], expected[k][2])) << k;
        EXPECT_EQ(pixelAt(testScreen(), 1, 0), screenRGB(255, 255, 0));  // oldFrame second
        EXPECT_EQ(pixelAt(testScreen(), 2, 0), screenRGB(0, 255, 255));  // newFrame third
    }
}

TEST_F(Registry, PluginWrittenInCBindsEveryServiceAndRuns)
{
    install("fx_c", "a.so");
    EXPECT_EQ(scan(), "");
    EXPECT_EQ(registry.getNames(), (Names{"None", "Randon", "C fill"}));
    EXPECT_EQ(call(2), "");
    EXPECT_EQ(pixelAt(testScreen(), 0, 0), screenRGB(255, 0, 255));
    EXPECT_EQ(pixelAt(testScreen(), 160, 120), screenRGB(0, 255, 255));  // newFrame
}

// The example plug-in of docs/plugins.md, extracted from that page by the build.
TEST_F(Registry, ReadmeExampleInCLoadsAndDraws)
{
    install("fx_readme", "myfx.so");
    EXPECT_EQ(scan(), "");
    EXPECT_EQ(registry.getNames(), (Names{"None", "Randon", "My wipe"}));
    EXPECT_EQ(call(2, 50), "");
    EXPECT_EQ(pixelAt(testScreen(), 0, 120), screenRGB(0, 255, 255));  // newFrame
}

TEST_F(Registry, BrokenCandidatesAreReportedAndLeftOut)
{
    install("fx_red", "a.so");
    dir.write("plugins/b.so", "not a library");
    dir.mkdir("plugins/c.so");
    install("fx_noname", "d.so");
    install("fx_nullname", "e.so");
    install("fx_green", "f.so");
    install("fx_unbound", "g.so");  // would end the show at its first transition
    std::vector<std::string> messages = lines(scan());
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].rfind("plugins/b.so: ", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1].rfind("plugins/c.so: ", 0), 0u) << messages[1];
    EXPECT_NE(messages[2].find("dova_pluginName"), std::string::npos) << messages[2];
    EXPECT_EQ(messages[3], "plugins/g.so: undefined symbol: dova_noSuchService");
    EXPECT_EQ(registry.getNames(), (Names{"None", "Randon", "Red", "Green"}));

    EXPECT_EQ(call(3), "");
    EXPECT_TRUE(sameColor(drawn(), 0, 255, 0));
}

TEST_F(Registry, NoUsableCandidateLeavesRandonDrawingNothing)
{
    dir.write("plugins/b.so", "not a library");
    install("fx_noname", "d.so");
    EXPECT_EQ(lines(scan()).size(), 2u);
    EXPECT_EQ(registry.getNames(), (Names{"None", "Randon"}));
    for (int choice : {1, 2, -1})
        EXPECT_EQ(call(choice), "");
    EXPECT_TRUE(sameColor(drawn(), 0, 0, 0));
}

TEST_F(Registry, ChoicesNamingNoPluginTouchNothing)
{
    install("fx_red", "a.so");
    install("fx_green", "b.so");
    scan();
    clearLog();
    for (int choice : {0, -1, -2, INT_MIN, 4, 5, INT_MAX}) {
        pluginInternalTimer = 77;
        pluginInternalTime = 88;
        EXPECT_EQ(call(choice), "") << choice;
        EXPECT_EQ(pluginInternalTimer, 77u) << choice;
        EXPECT_EQ(pluginInternalTime, 88u) << choice;
    }
    EXPECT_TRUE(sameColor(drawn(), 0, 0, 0));
    EXPECT_EQ(readFile(log), "");
}

TEST_F(Registry, ClockStartsBeforeTheLoadAndServicesBind)
{
    install("fx_red", "a.so");
    scan();
    clearLog();
    // A stale clock long run out: a plug-in seeing it would be told to stop at once.
    pluginInternalTimer = SDL_GetTicks() - 10000000u;
    pluginInternalTime = 1000;
    Uint32 before = SDL_GetTicks();
    call(2, 600000);
    EXPECT_GE(pluginInternalTimer, before);
    EXPECT_EQ(pluginInternalTime, 600000u);
    std::vector<std::string> logged = lines(readFile(log));
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0], "load Red 0");
    EXPECT_EQ(logged[1], "fade Red 0");
    EXPECT_EQ(logged[2], "permille Red 0");
}

TEST_F(Registry, NoLibraryStaysOpen)
{
    install("fx_red", "a.so");
    install("fx_nofade", "b.so");
    scan();
    call(2);
    call(3);
    for (const char* path : {"plugins/a.so", "plugins/b.so"})
        EXPECT_EQ(dlopen(path, RTLD_LAZY | RTLD_NOLOAD), nullptr) << path;

    void* held = dlopen("plugins/a.so", RTLD_LAZY);  // the check above can see a loaded one
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(dlopen("plugins/a.so", RTLD_LAZY | RTLD_NOLOAD), held);
    dlclose(held);
    dlclose(held);
}

TEST_F(Registry, FailuresAtChangeTimeDrawNothing)
{
    install("fx_red", "a.so");
    install("fx_nofade", "b.so");
    scan();
    EXPECT_EQ(registry.getNames(), (Names{"None", "Randon", "Red", "No fade"}));

    std::vector<std::string> noFade = lines(call(3));
    ASSERT_EQ(noFade.size(), 1u);
    EXPECT_NE(noFade[0].find("dova_fade"), std::string::npos) << noFade[0];

    unlink("plugins/a.so");
    std::vector<std::string> gone = lines(call(2));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].rfind("plugins/a.so: ", 0), 0u) << gone[0];
    EXPECT_TRUE(sameColor(drawn(), 0, 0, 0));
}

TEST_F(Registry, RandonDrawsEachChangeWithRand)
{
    install("fx_red", "a.so");
    install("fx_green", "b.so");
    install("fx_blue", "c.so");
    scan();
    const int colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    srand(1234);
    std::vector<int> picks;
    for (int i = 0; i < 30; ++i)
        picks.push_back(rand() % 3);
    srand(1234);
    int seen[3] = {0, 0, 0};
    for (int pick : picks) {
        call(1);
        const int* c = colours[pick];
        EXPECT_TRUE(sameColor(drawn(), c[0], c[1], c[2])) << pick;
        ++seen[pick];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}
