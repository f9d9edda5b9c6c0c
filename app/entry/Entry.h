#pragma once

namespace orl::app {

// Chooses the face, runs it and gives the process exit code.
int RunProgram(int argc, char** argv);

} // namespace orl::app
