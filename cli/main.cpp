// mzt-cli: the command-line companion of MZT (see CliUsage()).
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"

namespace {

std::atomic<int> gSignals{0};

// Ctrl+C, a closed terminal (SIGHUP) and a termination request (SIGTERM)
// alike: the first stops a running card operation between two
// transactions, so that its file is marked incomplete, and no further
// command runs; a second one ends the program at once.
extern "C" void OnStopSignal(int signal) {
    if (gSignals.fetch_add(1) > 0) {
        ::_exit(128 + signal);
    }
    mzt::cli::RequestCardStop();
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(s, &action, nullptr);
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = mzt::cli::RunCli(args, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
