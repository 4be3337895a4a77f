// The one exception type the toolkit raises. Handlers may throw it (or any
// std::exception); the application object catches it at the window-procedure
// boundary and shows its message in the standard error box.
#pragma once

#include <stdexcept>
#include <string>

namespace toolkit {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace toolkit
