#pragma once
// The application's general error display for errors that escape a window's event handler.

#include <exception>
#include <utility>

// A modal box with the error icon, the application title as caption and the message; a full
// stop is appended when the message's last character sorts after ".".
void ShowApplicationException(const std::exception& E);

// Runs Handler; an exception that escapes it is shown by the general error display, so that
// nothing is thrown through the event loop.
template <typename F>
void RunHandler(F&& Handler) {
  try {
    std::forward<F>(Handler)();
  } catch (const std::exception& E) {
    ShowApplicationException(E);
  }
}
