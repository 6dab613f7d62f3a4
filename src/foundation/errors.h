// The error kinds that the foundation raises. Every error carries its
// message text; callers that report an error show what().
#pragma once

#include <stdexcept>
#include <string>

namespace marvoy {

// Root of every error the system raises on its own account.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A list position outside 0 .. Count - 1.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
  static EStringListError IndexOutOfBounds(int index);
};

// A file that exists but cannot be opened for reading.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
  static EFOpenError CannotOpen(const std::string& path);
};

}  // namespace marvoy
