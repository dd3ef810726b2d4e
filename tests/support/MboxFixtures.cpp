#include "tests/support/MboxFixtures.h"

#include <boost/filesystem.hpp>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brindlemark::testsupport {

namespace fs = boost::filesystem;

std::string withLineEnds(std::string_view lfText, LineEnd lineEnd) {
    const char* end = lineEnd == LineEnd::LF ? "\n" : lineEnd == LineEnd::CRLF ? "\r\n" : "\r";
    std::string out;
    out.reserve(lfText.size() * 2);
    for (char c : lfText) {
        if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

std::string twoMessageMbox() {
    return "From alice Mon Jan 1 00:00:00 2001\n"
           "Subject: x\n"
           "\n"
           "hello\n"
           "From bob Tue Jan 2 00:00:00 2001\n"
           "Subject: y\n"
           "\n"
           ">From there\n";
}

std::string simpleMessage(std::string_view subject, std::string_view body, std::string_view date,
                          std::string_view from) {
    std::string m;
    m += "From: ";
    m += from;
    m += "\nTo: Bob Example <bob@example.com>\nSubject: ";
    m += subject;
    m += "\nDate: ";
    m += date;
    m += "\nMessage-ID: <";
    for (char c : subject) {
        m += (std::isalnum(static_cast<unsigned char>(c)) ? c : '.');
    }
    m += "@example.com>\nMIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\n";
    m += body;
    if (!body.empty() && body.back() != '\n') {
        m += '\n';
    }
    return m;
}

std::string mboxOf(const std::vector<std::string>& messages) {
    std::string out;
    for (const std::string& message : messages) {
        out += "From sender@example.com Tue Mar 05 14:30:00 2002\n";
        std::istringstream in(message);
        std::string line;
        while (std::getline(in, line)) {
            std::size_t i = 0;
            while (i < line.size() && line[i] == '>') {
                ++i;
            }
            if (line.compare(i, 5, "From ") == 0) {
                out += '>';
            }
            out += line;
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

void writeFile(const std::string& path, std::string_view bytes) {
    const fs::path p(path);
    if (p.has_parent_path()) {
        fs::create_directories(p.parent_path());
    }
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write fixture file " + path);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read file " + path);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string makeMailboxExport(const std::string& directory, const std::string& directoryName,
                              std::string_view mboxBytes) {
    const fs::path exportDir = fs::path(directory) / directoryName;
    fs::create_directories(exportDir);
    writeFile((exportDir / "mbox").string(), mboxBytes);
    return exportDir.string();
}

void buildExportTree(const std::string& root) {
    auto one = [](const std::string& subject) { return mboxOf({simpleMessage(subject, subject + " body\n")}); };
    fs::create_directories(root);
    makeMailboxExport(
        root, "Inbox.mbox",
        mboxOf({simpleMessage("Inbox 1", "first\nFrom the start\n"), simpleMessage("Inbox 2", "second\n")}));
    makeMailboxExport(root, "Sent.MBOX", one("Sent 1"));
    makeMailboxExport(root, "Work.mbox", one("Work 1"));
    makeMailboxExport((fs::path(root) / "Work").string(), "Projects.mbox", one("Projects 1"));
    makeMailboxExport((fs::path(root) / "Archive").string(), "2019.mbox", one("2019 1"));
    fs::create_directories(fs::path(root) / "Empty.mbox");
    writeFile((fs::path(root) / "Notes.txt").string(), "not a mailbox\n");
    makeMailboxExport(root, ".Trash.mbox", one("Trash 1"));
    writeFile((fs::path(root) / ".DS_Store").string(), "x");
}

}  // namespace brindlemark::testsupport
