// Prints the protected form of a password for the PWD key of a data source,
// for writing odbc.ini by hand or with odbcinst. The password is read from
// standard input (one line), never from the command line, where other users
// could see it. The value opens only for the user who ran this, on this machine.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "platform/protect.h"

int main(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr,
                     "usage: %s < password-file\n"
                     "Reads a password from standard input and prints the value to store as PWD.\n",
                     argv[0]);
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        // An empty password is no password: a data source without PWD says so plainly.
        std::fprintf(stderr, "%s: no password on standard input (an empty line); nothing protected\n", argv[0]);
        return 1;
    }
    int status = 0;
    try {
        std::cout << plexor::platform::protectSecret(password) << '\n';
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        status = 1;
    }
    plexor::platform::wipeSecret(password);
    return status;
}
