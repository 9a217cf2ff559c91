// Runs an application's message loop until a condition holds, for the tests that start the program
// in their own process.
#pragma once
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

#include "Win.h"

namespace apptest {
// Runs the message loop until done answers true or the time is up.
template <class App>
void RunUntil(App& app, const std::function<bool()>& done, int timeoutMs) {
  QTimer poll;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // One quit only: on a loaded machine a second tick can come before the loop ends, and its quit
  // would end the next run at once.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done() || std::chrono::steady_clock::now() > end) {
      poll.stop();
      PostQuitMessage(0);
    }
  });
  poll.start(20);
  app.Run();
  EXPECT_FALSE(poll.isActive()) << "the loop was ended by a quit other than this wait's";
}
}  // namespace apptest
