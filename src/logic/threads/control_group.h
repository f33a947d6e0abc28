// The folders of this process's control group and of every group above it (cgroup v2), where
// the limits on its memory and its CPU time are written.
#pragma once

#include <string>
#include <vector>

// Its own group's folder first; empty where the process is in no cgroup v2 hierarchy.
std::vector<std::string> control_group_folders();
