#pragma once

// Lets the user interface repaint and take input in the middle of long work on the user-interface
// thread: processes every pending event, user input to any window included. False once the
// application has been asked to quit; the quit itself stays pending, so the main loop ends the
// application when the work has unwound.
bool uiPumpMessages();
