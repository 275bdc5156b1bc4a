#pragma once

#include "FormOrvel.h"

#include <QSignalSpy>

namespace tavrin::test {

// Waits until `runs` runs have ended; the bound only keeps a broken build from hanging the suite.
inline bool WaitForEnd(TFormOrvel& form, QSignalSpy& ended, int runs = 1) {
    while (ended.count() < runs)
        if (!ended.wait(120000))
            return false;
    return !form.IsRunning();
}

} // namespace tavrin::test
