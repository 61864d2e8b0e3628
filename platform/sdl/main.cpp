// The program's entry on Linux: runs the game's WinMain, which uses none of
// its start arguments (it gets an empty command line), and turns its result
// into the exit status (-1 becomes 255).
#include "game.h"

int main() {
    char noArguments[] = "";
    return WinMain(nullptr, nullptr, noArguments, 1) & 0xff;
}
