// Address lists of header fields (From, To, Cc...), read the way mail
// readers read them: commas inside quotes, angle brackets and comments do
// not separate, groups give their members, display names are decoded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mimekit::detail {

struct Mailbox {
    std::string name;     // decoded display name, UTF-8
    std::string address;  // bare address
};

// Parses a raw (undecoded) header value.
std::vector<Mailbox> parseAddressList(std::string_view rawValue);

}  // namespace mimekit::detail
