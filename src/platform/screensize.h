// The handheld's screen, in pixels: the one size every screen draws and every picture is shown at.
#ifndef DOVA_SCREENSIZE_H
#define DOVA_SCREENSIZE_H

const int kScreenWidth = 320;
const int kScreenHeight = 240;

#endif
