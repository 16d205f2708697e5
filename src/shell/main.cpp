/*
 * Hands the command line to run and returns its result as the exit code.
 */
#include "application.hpp"

int main(int argc, char** argv)
{
    return tamsi::shell::run(argc, argv);
}
