// The whole program from start to end: the application object (ending with
// kNoPlatformStatus when no window system can be reached), the main window
// Form1, and the main event loop until the application is asked to end. The
// command line is not read.
#pragma once

int runParag(int argc, char *argv[]);
