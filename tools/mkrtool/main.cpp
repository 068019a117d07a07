// mkrtool: marker files on the command line (see cli.cpp, or mkrtool --help).
#include "tools/mkrtool/tool.h"

int main(int argc, char** argv) {
    return mkrtool::run(argc, argv);
}
