// Test seam: when the calling thread's next window or thread timer is due, so that a driver of the
// windows can wait for work that a short timer defers (a throttled repaint, say).
#pragma once
#include "WindowLayer.h"

namespace qlw::testing {
// Milliseconds until the calling thread's soonest timer is due (0 when overdue); -1 when it has none.
long NextTimerDueMs();
// How many WM_TIMER messages the window's procedure has been given, so that a test can wait for a
// timer to have acted rather than for time to pass; 0 for a window that is gone.
unsigned TimerTicksOf(HWND hwnd);
}  // namespace qlw::testing
