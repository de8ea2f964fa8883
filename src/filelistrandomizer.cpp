// Display order: alphabetical and random sequences over one shared position.
#include "filelistrandomizer.h"

#include "misctools.h"

#include <cstdlib>

FileListRandomizer::FileListRandomizer(FileList* list)
    : FileList(), fileList(nullptr), numberOfFiles(0), position(-1)
{
    randomOrder.clear();
    fileNames.clear();
    randomInit();
    setFileList(list);
}

FileListRandomizer::~FileListRandomizer() = default;

void FileListRandomizer::setFileList(FileList* list)
{
    fileList = list;
    fileNames.clear();
    fileNames = stringSetToVector(list->getFiles());
    numberOfFiles = list->getNumberOfFiles();
    position = -1;
    randomOrder.clear();
    // Draw until unused: each position takes the first drawn index no earlier one holds.
    std::vector<bool> used(static_cast<size_t>(numberOfFiles), false);
    for (int i = 0; i < numberOfFiles; ++i) {
        int r = rand() % numberOfFiles;
        while (used[static_cast<size_t>(r)])
            r = rand() % numberOfFiles;
        used[static_cast<size_t>(r)] = true;
        randomOrder[i] = r;
    }
}

std::string FileListRandomizer::getFileName(int alphabetical, int step)
{
    std::string name;
    if (numberOfFiles > 0) {
        // Widened so that any step lands on an end instead of overflowing.
        long long moved = static_cast<long long>(position) + step;
        if (moved >= numberOfFiles)
            moved = 0;
        if (moved < 0)
            moved = numberOfFiles - 1;
        position = static_cast<int>(moved);
        const int index = alphabetical != 0 ? position : randomOrder[position];
        name = fileNames[static_cast<size_t>(index)];
    }
    return name;
}
