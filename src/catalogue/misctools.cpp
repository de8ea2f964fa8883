// Small stateless helpers.
#include "misctools.h"

#include <cstdlib>
#include <sstream>
#include <ctime>

void randomInit()
{
    // Same seed as ftime's seconds + milliseconds; ftime itself is deprecated in glibc.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    srand(static_cast<unsigned>(now.tv_sec) + static_cast<unsigned>(now.tv_nsec / 1000000));
}

std::string basename(std::string path)
{
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string intToString(int value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

std::vector<std::string> stringSetToVector(std::set<std::string> strings)
{
    return std::vector<std::string>(strings.begin(), strings.end());
}
