// The image server by itself, serving one folder on a port, for image_server_wrk.sh: the same code the
// program runs, without the rest of the program sharing its process.
//   image_server_alone FOLDER PORT
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "filemanager/image_server.hpp"
#include "logger/logger.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: image_server_alone FOLDER PORT\n");
        return 2;
    }
    penvara::Logger log;
    penvara::ImageServer server(std::atoi(argv[2]));
    if (penvara::Error e = server.Start(argv[1], log)) {
        std::fprintf(stderr, "image_server_alone: %s\n", e.text.c_str());
        return 1;
    }
    for (;;) pause();
}
