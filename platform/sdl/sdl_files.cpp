// Data files: where the game's relative paths ("data/...") lead, and opening
// one safely. The data folder is looked for in the working directory first,
// then beside the executable (its folder, then the folder above it, so that
// build/zentrovar finds the repository's data/). A file is opened only when it
// is a regular file of a sane size: a FIFO, a device or a folder in its place
// never blocks or floods the game.
#include "sdl_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kDataFolder[] = "data";

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    if (IsFolder(kDataFolder)) {
        g_root.found = true;
        return;
    }
    const std::string exeFolder = ExecutableFolder();
    std::string places = "the working directory";
    if (!exeFolder.empty()) {
        std::string above = exeFolder == "/" ? std::string("/") : exeFolder.substr(0, exeFolder.rfind('/'));
        if (above.empty()) above = "/";
        for (const std::string& folder : {exeFolder, above}) {
            if (IsFolder(Join(folder, kDataFolder))) {
                g_root.found = true;
                g_root.folder = folder;
                return;
            }
        }
        places += ", " + exeFolder + " or " + above;
    }
    std::fprintf(stderr, "zentrovar: no %s/ folder in %s; playing without sound\n", kDataFolder, places.c_str());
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
        why = "too large (" + std::to_string(st.st_size >> 20) + " MB; a sound file may have " +
              std::to_string(maxBytes >> 20) + " MB)";
    } else {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        size = st.st_size;
        return fd;
    }
    close(fd);
    return -1;
}

}  // namespace zv
