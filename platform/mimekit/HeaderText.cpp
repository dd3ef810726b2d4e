#include "platform/mimekit/HeaderText.h"

#include "platform/mimekit/detail/Text.h"

namespace mimekit {

std::string decodeHeaderText(std::string_view raw) { return detail::decodeHeaderValue(raw); }

std::string encodeHeaderWords(std::string_view utf8) { return detail::encodeHeaderText(utf8); }

}  // namespace mimekit
