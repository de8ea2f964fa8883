// Start-up and exit of the real program: statuses, messages, hand-over to the device menu.
#include "harness.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

const char* kHandOver = "chdir(\"/usr/gp2x\")";

}  // namespace

TEST(StartUp, SdlFailureExitsOneWithMessageAndNoHandOver)
{
    Display display;
    ASSERT_TRUE(display.ok());
    RunFolder folder;
    Options options;
    options.traceExec = true;
    options.env = {"SDL_VIDEODRIVER=nosuchdriver"};
    Dova dova(display, folder, options);
    ASSERT_EQ(dova.wait(), 1);
    EXPECT_EQ(dova.errors().rfind("Couldn't initialize SDL: ", 0), 0u) << dova.errors();
    EXPECT_EQ(dova.trace().find(kHandOver), std::string::npos);
    EXPECT_EQ(dova.trace().find("gp2xmenu"), std::string::npos);
}
