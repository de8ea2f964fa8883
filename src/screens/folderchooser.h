// The folder chooser: a modal screen listing a folder's sub-folders, opened from the settings menu.
#ifndef DOVA_FOLDERCHOOSER_H
#define DOVA_FOLDERCHOOSER_H

#include <string>
#include <vector>

// Where the folder chooser's cursor stood when it last closed (page, line on the page).
extern int lastpage;
extern int lastpageOffset;

// The folder's list: ".. up" first (except for "/"), then its sub-folders (links to folders
// included) in byte order. An unreadable folder lists ".. up" alone.
std::vector<std::string> readPath(std::string folder);

// How the folder chooser was left.
struct ChooserAnswer {
    std::string folder;  // the chosen folder; empty when leave
    bool leave;          // SDL's quit request: the caller ends the program
};

// Modal folder chooser starting at folder; answers the folder under the cursor at START or X
// (".. up" stands for the listed folder itself, as does an empty list), remembering where the
// cursor stood. SDL's quit request answers leave at once and remembers nothing.
ChooserAnswer chooseFolder(std::string folder);

// chooseFolder's chosen folder; a leave answer ends the program with status 0.
std::string pathDialog(std::string folder);

#endif
