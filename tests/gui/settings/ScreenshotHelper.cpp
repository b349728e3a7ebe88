// The screenshot helper of the view tests, built into this test binary as well (each test
// folder is its own binary).
#include "gui/views/Screenshot.cpp"
