// The folders of this process's control group and of every group above it (cgroup v2).
#include "logic/threads/control_group.h"

#include <algorithm>
#include <fstream>

std::vector<std::string> control_group_folders()
{
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    std::string path;
    while (std::getline(self, line))
        if (line.rfind("0::", 0) == 0)
            path = line.substr(3);
    std::vector<std::string> folders;
    if (path.empty())
        return folders;
    for (;;) {
        folders.push_back("/sys/fs/cgroup" + (path == "/" ? std::string() : path));
        if (path == "/")
            return folders;
        path.erase(std::max<std::size_t>(path.rfind('/'), 1));
    }
}
