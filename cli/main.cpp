// mzt-cli: the command-line companion of MZT (see CliUsage()).
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"

namespace {
extern "C" void OnInterrupt(int) {
    mzt::cli::RequestCardStop();
}
}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = mzt::cli::RunCli(args, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
