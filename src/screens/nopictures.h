// The no-pictures screen: back to the settings menu, or quit.
#ifndef DOVA_NOPICTURES_H
#define DOVA_NOPICTURES_H

// Modal "no files found!" screen: true for START or Return (back to the settings menu),
// false for SELECT, Ctrl+C or SDL's quit request (quit). Input waiting when it opens is
// dropped, a quit request aside.
bool noFilesFoundDialog();

#endif
