// Asks the application to end: posts a request that, when an event loop takes
// it, marks the application as ending. The main loop then stops once control
// is back in it; nested event processing only records the mark, and a modal
// dialog opened after it returns at once.
#pragma once

void postQuitRequest();
