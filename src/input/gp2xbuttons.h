// The GP2X pad's buttons by name, for the program and its tests alike.
#ifndef DOVA_GP2XBUTTONS_H
#define DOVA_GP2XBUTTONS_H

// SDL joystick 0 button numbers of the GP2X pad.
enum class Gp2xButton : int {
    None = -1,  // a binding with no button
    Up = 0, UpLeft, Left, DownLeft, Down, DownRight, Right, UpRight,
    Start, Select, L, R, A, B, X, Y, VolumeUp, VolumeDown, Stick
};

#endif
