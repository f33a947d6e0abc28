// What the programs writing into a pipe are doing: how a paste tells a source that writes slowly,
// on a busy machine, from one that has stopped.
#include "window/wayland/pipe_writers.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the process holds a descriptor of this name ("pipe:[INODE]") open for writing.
bool holds_for_writing(const std::string& process, const std::string& name)
{
    const std::string folder = process + "/fd/";
    const std::unique_ptr<DIR, int (*)(DIR*)> fds(opendir(folder.c_str()), closedir);
    if (!fds)
        return false;
    char target[64];
    while (const dirent* fd = readdir(fds.get())) {
        const ssize_t length = readlink((folder + fd->d_name).c_str(), target, sizeof target);
        if (length != ssize_t(name.size()) || name.compare(0, name.size(), target, length) != 0)
            continue;
        // The end it holds, from the flags of the descriptor: O_WRONLY is 1.
        std::ifstream info(process + "/fdinfo/" + fd->d_name);
        std::string key;
        std::string flags;
        while (info >> key >> flags)
            if (key == "flags:")
                return (std::strtoul(flags.c_str(), nullptr, 8) & 3) == 1;
    }
    return false;
}

// Its state and processor time, from /proc/PID/stat: after the name in parentheses, the state
// is the first field and user and system time the twelfth and thirteenth.
bool add_work(const std::string& process, writers_work& work)
{
    std::ifstream stat_file(process + "/stat");
    std::string line;
    if (!std::getline(stat_file, line))
        return false;
    const std::size_t after_name = line.rfind(')');
    if (after_name == std::string::npos)
        return false;
    std::istringstream fields(line.substr(after_name + 2));
    std::string state;
    fields >> state;
    std::string skipped;
    for (int i = 0; i < 10; ++i)
        fields >> skipped;
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (!(fields >> user >> system))
        return false;
    work.ticks += user + system;
    work.running = work.running || state == "R" || state == "D";
    return true;
}

} // namespace

std::optional<writers_work> pipe_writers_work(int read_end)
{
    struct stat pipe_stat {};
    if (fstat(read_end, &pipe_stat) != 0 || !S_ISFIFO(pipe_stat.st_mode))
        return std::nullopt;
    const std::string name = "pipe:[" + std::to_string(pipe_stat.st_ino) + "]";
    const std::string own = std::to_string(getpid());
    const std::unique_ptr<DIR, int (*)(DIR*)> processes(opendir("/proc"), closedir);
    if (!processes)
        return std::nullopt;
    writers_work work;
    bool seen = false;
    while (const dirent* process = readdir(processes.get())) {
        const std::string pid = process->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == own)
            continue;
        const std::string folder = "/proc/" + pid;
        if (holds_for_writing(folder, name) && add_work(folder, work))
            seen = true;
    }
    if (!seen)
        return std::nullopt;
    return work;
}
