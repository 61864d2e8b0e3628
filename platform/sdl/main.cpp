// The program's entry on Linux: hands the command line to the game's
// WinMain and turns its result into the exit status (-1 becomes 255).
#include "game.h"

#include <string>

int main(int argc, char** argv) {
    std::string cmdLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdLine += ' ';
        cmdLine += argv[i];
    }
    return WinMain(nullptr, nullptr, &cmdLine[0], 1) & 0xff;
}
