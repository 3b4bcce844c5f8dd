// sheettojson <source folder> <documents folder>
#include <iostream>

#include "sheettojson.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: sheettojson <source folder> <documents folder>\n";
        return 2;
    }
    // Status 1 means the conversion failed, which keeps it apart from 2 for wrong usage.
    return sheettojson::run(argv[1], argv[2], std::cout) ? 0 : 1;
}
