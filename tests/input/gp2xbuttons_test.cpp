// The pad's button names against the handheld's own numbers: every binding and every test
// names the buttons, so only this table would see a name sitting on the wrong number.
#include "gp2xbuttons.h"

#include <gtest/gtest.h>

TEST(Gp2xButtons, EachNameIsTheNumberSdlGivesThatButtonOnTheHandheld)
{
    struct Case {
        Gp2xButton button;
        int number;
        const char* label;
    };
    const Case cases[] = {
        {Gp2xButton::Up, 0, "UP"},           {Gp2xButton::UpLeft, 1, "UP-LEFT"},
        {Gp2xButton::Left, 2, "LEFT"},       {Gp2xButton::DownLeft, 3, "DOWN-LEFT"},
        {Gp2xButton::Down, 4, "DOWN"},       {Gp2xButton::DownRight, 5, "DOWN-RIGHT"},
        {Gp2xButton::Right, 6, "RIGHT"},     {Gp2xButton::UpRight, 7, "UP-RIGHT"},
        {Gp2xButton::Start, 8, "START"},     {Gp2xButton::Select, 9, "SELECT"},
        {Gp2xButton::L, 10, "L"},            {Gp2xButton::R, 11, "R"},
        {Gp2xButton::A, 12, "A"},            {Gp2xButton::B, 13, "B"},
        {Gp2xButton::X, 14, "X"},            {Gp2xButton::Y, 15, "Y"},
        {Gp2xButton::VolumeUp, 16, "VOL UP"}, {Gp2xButton::VolumeDown, 17, "VOL DOWN"},
        {Gp2xButton::Stick, 18, "STICK PRESS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(c.button), c.number) << c.label;
    // "No button" is none of them.
    EXPECT_LT(static_cast<int>(Gp2xButton::None), 0);
}
