// The slideshow's sequence over a scanned list: alphabetical or one random order, wrapping.
#ifndef DOVA_FILELISTRANDOMIZER_H
#define DOVA_FILELISTRANDOMIZER_H

#include "filelist.h"

#include <string>
#include <vector>

// A plain class over a FileList's paths: it reads them from the list, which must outlive it
// (or be given again with setFileList), and keeps only their order.
class FileListRandomizer {
public:
    // Seeds rand() (randomInit), then setFileList(list). The list is not owned.
    explicit FileListRandomizer(FileList* list);
    ~FileListRandomizer();

    // Takes the list's count, draws a new random order over it with rand() and goes back
    // before the start, so that a first step of +1 gives position 0.
    void setFileList(FileList* list);
    // Moves the shared position by step (past the end to 0, before the start to the last)
    // and returns the path there: alphabetical when alphabetical != 0, else random order.
    // An empty list gives "", and so does a list scanned again since setFileList at a
    // position it no longer has.
    std::string getFileName(int alphabetical, int step);
    // What getFileName(alphabetical, step) would return, without moving.
    std::string peekFileName(int alphabetical, int step) const;

protected:
    // The position step moves to, with getFileName's wrap-around.
    int stepped(int step) const;
    std::string nameAt(int alphabetical, int at) const;

    // The list last given to setFileList, not owned; the paths are read from it.
    FileList* fileList;
    int numberOfFiles;
    int position;
    // For each position, the index into the list shown there in random order.
    std::vector<int> randomOrder;
};

#endif
