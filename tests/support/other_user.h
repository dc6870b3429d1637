// A second user beside the programs that run as root: uid and gid 65534 (nobody), who may write
// a company's folder and plants files and links in it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace velm::test {

inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

// Whether the tests run as root, so that a second user can be played.
bool RunningAsRoot();

// Opens the folder to the second user (mode 0777), then runs `plant` in a child process that has
// become that user; true when the child ran it to its end. Only as root.
bool AsOtherUser(const std::filesystem::path& folder, const std::function<void()>& plant);

}  // namespace velm::test
