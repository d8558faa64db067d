// How often the session's ticks run. Tests shorten them before a session is made.
#pragma once

#include <algorithm>

namespace koldan {

struct SessionTimings {
    int pollMs = 3000;         // display line 2 and the status request
    int statusMs = 1500;       // the status bar shows its next message
    int writeChangesMs = 4000; // pending settings go to the file and the unit
    int maintainMs = 30000;    // the logs' size check, once a run
    int hoursMs = 3600000;     // the operation hours count on
    int fanResetWaitMs = 100;  // between the first reads and the fans' reset
    int countdownMs = 180000;  // a critical shutdown's count-down
    int blinkMs = 300;         // the state panel's blink while it runs
    // Divides the periodic ticks (poll, status bar, write-changes, log check, hours and the
    // display's line 1), for tests that run minutes of a session in seconds.
    int speedUp = 1;

    int Periodic(int milliseconds) const { return milliseconds / std::max(speedUp, 1); }

    // What every session made from now on uses.
    static SessionTimings& Defaults()
    {
        static SessionTimings timings;
        return timings;
    }
};

} // namespace koldan
