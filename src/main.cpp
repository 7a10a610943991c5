/*
 * Hands the command line to the shell's process setup, then enters the program.
 */
#include "app.hpp"

int main(int argc, char** argv)
{
    zorvik::shell::init_process(argc, argv);
    zorvik::program_entry();
}
