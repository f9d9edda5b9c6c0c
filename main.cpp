/*
 * Hands argc and argv to RunProgram and exits with its result.
 */
#include "Entry.h"

int main(int argc, char** argv) {
    return orl::app::RunProgram(argc, argv);
}
