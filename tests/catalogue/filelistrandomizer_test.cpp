// Display order: wrap-around stepping in both orders, and the drawn random permutation.
#include "filelistrandomizer.h"
#include "testsupport.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// A scanned list without a scan: the paths p0, p1, ... (byte order up to ten).
class FakeList : public FileList {
public:
    explicit FakeList(int n) { refill(n); }
    void refill(int n)
    {
        resetList();
        for (int i = 0; i < n; ++i)
            addFile("p" + std::to_string(i));
    }
};

class ProbeOrder : public FileListRandomizer {
public:
    using FileListRandomizer::FileListRandomizer;
    using FileListRandomizer::position;
    using FileListRandomizer::randomOrder;
};

std::string at(ProbeOrder& order, int alphabetical, int position)
{
    const int index = alphabetical ? position : order.randomOrder[position];
    return "p" + std::to_string(index);
}

}  // namespace

TEST(FileListRandomizer, StepsWrapAndBothOrdersShareThePosition)
{
    struct Step {
        int alphabetical;
        int step;
        int position;
    };
    struct Case {
        int files;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {1, {{1, 1, 0}, {0, -1, 0}, {1, 5, 0}, {0, 0, 0}, {0, 1, 0}}},
        {3, {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 1, 0}, {1, 1, 1}}},
        {3, {{1, -1, 2}, {1, -1, 1}, {1, -1, 0}, {1, -1, 2}}},
        {3, {{1, 0, 2}, {0, 0, 2}}},
        {5, {{1, 4, 3}, {1, 5, 0}, {1, -7, 4}}},
        {4, {{1, 1, 0}, {0, 1, 1}, {1, 1, 2}, {0, 0, 2}, {0, 1, 3}, {1, 1, 0}}},
        {4, {{1, INT_MAX, 0}, {1, INT_MIN, 3}, {0, INT_MAX, 0}}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        FakeList list(cases[c].files);
        ProbeOrder order(&list);
        for (const Step& s : cases[c].steps) {
            // Peeking tells the same name and leaves the position where it was.
            const int before = order.position;
            EXPECT_EQ(order.peekFileName(s.alphabetical, s.step), at(order, s.alphabetical, s.position))
                << "case " << c;
            EXPECT_EQ(order.position, before) << "case " << c;
            EXPECT_EQ(order.getFileName(s.alphabetical, s.step), at(order, s.alphabetical, s.position))
                << "case " << c;
            EXPECT_EQ(order.position, s.position) << "case " << c;
        }
    }
}

TEST(FileListRandomizer, RandomOrderIsTheDrawUntilUnusedPermutation)
{
    FakeList list(9);
    ProbeOrder order(&list);
    srand(1234);
    order.setFileList(&list);
    srand(1234);
    std::vector<bool> used(9, false);
    for (int i = 0; i < 9; ++i) {
        int r = rand() % 9;
        while (used[r])
            r = rand() % 9;
        used[r] = true;
        EXPECT_EQ(order.randomOrder[i], r) << "position " << i;
    }
}

TEST(FileListRandomizer, EachPassVisitsEveryPathOnceAndRepeatsUntilSetFileList)
{
    FakeList list(50);
    ProbeOrder order(&list);
    std::vector<std::string> pass1, pass2;
    for (int i = 0; i < 50; ++i)
        pass1.push_back(order.getFileName(0, 1));
    for (int i = 0; i < 50; ++i)
        pass2.push_back(order.getFileName(0, 1));
    EXPECT_EQ(pass1, pass2);
    EXPECT_EQ(std::set<std::string>(pass1.begin(), pass1.end()), list.getFiles());

    order.setFileList(&list);
    std::vector<std::string> pass3;
    for (int i = 0; i < 50; ++i)
        pass3.push_back(order.getFileName(0, 1));
    EXPECT_NE(pass3, pass1);
    EXPECT_EQ(std::set<std::string>(pass3.begin(), pass3.end()), list.getFiles());

    FakeList smaller(2);
    order.setFileList(&smaller);
    EXPECT_EQ(order.randomOrder.size(), 2u);
    EXPECT_EQ(order.getFileName(1, 1), "p0");
    EXPECT_EQ(order.getFileName(1, 1), "p1");
    EXPECT_EQ(order.getFileName(1, 1), "p0");
}

TEST(FileListRandomizer, EmptyListAnswersAnEmptyName)
{
    FakeList list(0);
    ProbeOrder order(&list);
    EXPECT_EQ(order.getFileName(1, 1), "");
    EXPECT_EQ(order.getFileName(0, -1), "");
    EXPECT_EQ(order.peekFileName(0, 1), "");
}

// The order reads the paths from the list it was given: a list emptied since (the show scans
// again before it gives the list back) answers "" where it no longer reaches, and the order
// sees the new paths once given the list again.
TEST(FileListRandomizer, ReadsThePathsFromTheListItWasGiven)
{
    FakeList list(3);
    ProbeOrder order(&list);
    EXPECT_EQ(order.getFileName(1, 1), "p0");
    list.refill(1);
    EXPECT_EQ(order.peekFileName(1, 0), "p0");
    EXPECT_EQ(order.getFileName(1, 1), "");
    EXPECT_EQ(order.peekFileName(1, 1), "");
    list.refill(12);
    order.setFileList(&list);
    EXPECT_EQ(order.getFileName(1, 3), "p10");  // "p10" and "p11" come before "p2"
}
