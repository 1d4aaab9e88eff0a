// Starts or stops the PostgreSQL server that a ctest run shares:
//   notes_test_postgres start|stop ADDRESS_FILE
// The address file holds the server's address, then its folder. Without PostgreSQL the file is left
// empty and the tests that need it say why they skip.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "postgres_server.hpp"

int main(int argc, char** argv) {
    using namespace penvara::testing;
    if (argc != 3) {
        std::cerr << "usage: notes_test_postgres start|stop ADDRESS_FILE\n";
        return 2;
    }
    const std::string command = argv[1], file = argv[2];
    try {
        if (command == "start") {
            std::ofstream(file, std::ios::trunc);
            if (std::string missing = PostgresMissing(); !missing.empty()) {
                std::cout << missing << "\n";
                return 0;
            }
            const std::string folder =
                std::filesystem::temp_directory_path() / ("penvara-pg-run-" + std::to_string(getpid()));
            const std::string address = StartPostgres(folder);
            std::ofstream(file) << address << "\n" << folder << "\n";
            return 0;
        }
        std::ifstream in(file);
        std::string address, folder;
        if (std::getline(in, address) && std::getline(in, folder)) StopPostgres(folder);
        std::filesystem::remove(file);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "notes_test_postgres: " << e.what() << "\n";
        return 1;
    }
}
