#include "Entry.h"
namespace orl::app { int RunProgram(int, char**) { return 0; } }
