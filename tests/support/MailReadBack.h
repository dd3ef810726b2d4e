#pragma once
// Reads exported mail back with independent readers: every message below an
// export root (.eml files, *.mbox files and files named "mbox"), parsed by
// Python's email and mailbox modules.

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace brindlemark::testsupport {

struct ReadMessage {
    std::string kind;             // "eml" or "mbox"
    std::string subject;          // decoded
    bool plainFromLine = false;   // the body holds the line "From the start"
    bool quotedFromLine = false;  // the body holds the line ">From the start"
    // "<file name>=<decoded content>" of each part naming a file, comma-separated;
    // the content backslash-escaped as Python's unicode_escape writes it.
    std::string attachments;
};

// Every message found below root, read by Python (the test fails when Python does).
std::vector<ReadMessage> readBackMessages(const boost::filesystem::path& root);
// The subjects of the messages, sorted.
std::vector<std::string> sortedSubjects(const std::vector<ReadMessage>& messages);

}  // namespace brindlemark::testsupport
