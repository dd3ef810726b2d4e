#include "platform/mimekit/Envelope.h"

namespace mimekit {

bool linesEndWithCrAlone(std::string_view text) {
  return text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos;
}

std::size_t envelopeLineLength(std::string_view text) {
  if (text.substr(0, 5) != "From ") return 0;
  const std::size_t end = text.find(linesEndWithCrAlone(text) ? '\r' : '\n');
  return end == std::string_view::npos ? text.size() : end + 1;
}

}  // namespace mimekit
