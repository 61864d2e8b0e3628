// Data files: where the game's relative paths ("data/...") lead, and opening
// one safely. The data folder is the first data/ with sound files in it (an
// unrelated data/, an empty one say, is passed over) in the working
// directory, then beside the executable (its folder, then the folder above
// it, so that build/zentrovar finds the repository's data/), and last, for
// the executable that the build made where it made it, the source tree's
// data/, which the build names (a build folder may be anywhere). A file is
// opened only when it is a regular file of a sane size: a FIFO, a device or
// a folder in its place never blocks or floods the game.
#include "sdl_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kDataFolder[] = "data";

// The folder holds a sound file: an entry named *.wav or *.mp3.
bool HoldsSounds(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        const size_t n = std::strlen(entry->d_name);
        if (n > 4 && (strcasecmp(entry->d_name + n - 4, ".wav") == 0 || strcasecmp(entry->d_name + n - 4, ".mp3") == 0)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The folder of the running executable, without a trailing slash; empty when
// it cannot be told.
std::string ExecutableFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf - 1)) return std::string();
    std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string Join(const std::string& folder, const char* name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

// Looked up once: "" for the working directory, a folder holding data/,
// or nothing found.
struct Root {
    bool looked = false;
    bool found = false;
    std::string folder;
};
Root g_root;

void FindRoot() {
    g_root.looked = true;
    std::vector<std::string> folders = {""};
    const std::string exeFolder = ExecutableFolder();
    if (!exeFolder.empty()) {
        std::string above = exeFolder == "/" ? std::string("/") : exeFolder.substr(0, exeFolder.rfind('/'));
        if (above.empty()) above = "/";
        folders.push_back(exeFolder);
        folders.push_back(above);
#if defined(ZV_BUILD_DIR) && defined(ZV_SOURCE_DIR)
        char build[PATH_MAX];
        if (realpath(ZV_BUILD_DIR, build) && exeFolder == build) folders.push_back(ZV_SOURCE_DIR);
#endif
    }
    std::string places;
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        if (HoldsSounds(folder.empty() ? std::string(kDataFolder) : Join(folder, kDataFolder))) {
            g_root.found = true;
            g_root.folder = folder;
            return;
        }
        places += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") +
                  (folder.empty() ? std::string("the working directory") : folder);
    }
    std::fprintf(stderr, "zentrovar: no %s/ folder with sound files in %s; playing without sound\n", kDataFolder,
                 places.c_str());
}

}  // namespace

namespace zv {

bool ResolveDataPath(const char* path, std::string& out) {
    if (path[0] == '/') {
        out = path;
        return true;
    }
    if (!g_root.looked) FindRoot();
    if (!g_root.found) return false;
    out = g_root.folder.empty() ? std::string(path) : Join(g_root.folder, path);
    return true;
}

int OpenDataFile(const std::string& path, long long maxBytes, long long& size, std::string& why) {
    // A look before opening, so that a device or FIFO is never opened at all;
    // the check on the opened file below is the one that counts.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        why = errno == ENOENT ? "missing" : std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return -1;
    }
    // Non-blocking: should a FIFO have taken the file's place meanwhile, the
    // open returns at once and the check below refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = errno == ENOENT ? "missing" : std::strerror(errno);
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (st.st_size > maxBytes) {
        why = "too large (" + std::to_string(st.st_size) + " bytes; a sound file may have " +
              std::to_string(maxBytes) + " at most)";
    } else {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        size = st.st_size;
        return fd;
    }
    close(fd);
    return -1;
}

}  // namespace zv
