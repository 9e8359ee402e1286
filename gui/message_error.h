#pragma once

#include <wx/string.h>

namespace marl {

// An error that carries the text shown to the user (or logged).
class MessageError {
 public:
  explicit MessageError(const wxString& message) : message(message) {}
  const wxString& GetMessage() const { return message; }

 private:
  wxString message;
};

}  // namespace marl
