#pragma once

// Starts the application and runs its event loop until the last window closes.
int briskoMain(int argc, char **argv);
