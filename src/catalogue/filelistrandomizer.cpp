// Display order: alphabetical and random sequences over one shared position.
#include "filelistrandomizer.h"

#include "misctools.h"

#include <cstdlib>

FileListRandomizer::FileListRandomizer(FileList* list)
    : fileList(nullptr), numberOfFiles(0), position(-1)
{
    randomOrder.clear();
    randomInit();
    setFileList(list);
}

FileListRandomizer::~FileListRandomizer() = default;

void FileListRandomizer::setFileList(FileList* list)
{
    fileList = list;
    numberOfFiles = list->getNumberOfFiles();
    position = -1;
    // Given back first: a new order never stands beside the old one.
    std::vector<int>().swap(randomOrder);
    randomOrder.resize(static_cast<size_t>(numberOfFiles));
    // Draw until unused: each position takes the first drawn index no earlier one holds.
    std::vector<bool> used(static_cast<size_t>(numberOfFiles), false);
    for (int i = 0; i < numberOfFiles; ++i) {
        int r = rand() % numberOfFiles;
        while (used[static_cast<size_t>(r)])
            r = rand() % numberOfFiles;
        used[static_cast<size_t>(r)] = true;
        randomOrder[static_cast<size_t>(i)] = r;
    }
}

int FileListRandomizer::stepped(int step) const
{
    // Widened so that any step lands on an end instead of overflowing.
    long long moved = static_cast<long long>(position) + step;
    if (moved >= numberOfFiles)
        moved = 0;
    if (moved < 0)
        moved = numberOfFiles - 1;
    return static_cast<int>(moved);
}

std::string FileListRandomizer::nameAt(int alphabetical, int at) const
{
    const int index = alphabetical != 0 ? at : randomOrder.at(static_cast<size_t>(at));
    return fileList->path(index);
}

std::string FileListRandomizer::getFileName(int alphabetical, int step)
{
    std::string name;
    if (numberOfFiles > 0) {
        position = stepped(step);
        name = nameAt(alphabetical, position);
    }
    return name;
}

std::string FileListRandomizer::peekFileName(int alphabetical, int step) const
{
    return numberOfFiles > 0 ? nameAt(alphabetical, stepped(step)) : std::string();
}
