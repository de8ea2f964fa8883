// The slideshow's sequence over a scanned list: alphabetical or one random order, wrapping.
#ifndef DOVA_FILELISTRANDOMIZER_H
#define DOVA_FILELISTRANDOMIZER_H

#include "filelist.h"

#include <map>
#include <string>
#include <vector>

// A plain class over a FileList's paths: it copies them and keeps nothing of the list's scan.
class FileListRandomizer {
public:
    // Seeds rand() (randomInit), then setFileList(list). The list is not owned.
    explicit FileListRandomizer(FileList* list);
    ~FileListRandomizer();

    // Copies the list's paths, draws a new random order with rand() and goes back before
    // the start, so that a first step of +1 gives position 0.
    void setFileList(FileList* list);
    // Moves the shared position by step (past the end to 0, before the start to the last)
    // and returns the path there: alphabetical when alphabetical != 0, else random order.
    // An empty list gives "".
    std::string getFileName(int alphabetical, int step);
    // What getFileName(alphabetical, step) would return, without moving.
    std::string peekFileName(int alphabetical, int step) const;

protected:
    // The position step moves to, with getFileName's wrap-around.
    int stepped(int step) const;
    std::string nameAt(int alphabetical, int at) const;

    // The list last given to setFileList, not owned. Never read here (the order works on its
    // own copy of the paths) but part of the class's documented state, so it stays.
    FileList* fileList;
    int numberOfFiles;
    int position;
    std::map<int, int> randomOrder;
    std::vector<std::string> fileNames;
};

#endif
