#include "tests/support/AppleMailFixtures.h"

#include "tests/support/MboxFixtures.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace brindlemark::testsupport {

fs::path writeBytesFile(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    fs::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("fixture: cannot write " + path.string());
    return path;
}

std::string readBytesFile(const fs::path& path) {
    fs::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string emlxCountLine(std::size_t count) {
    std::string line = std::to_string(count);
    if (line.size() < 10) line.append(10 - line.size(), ' ');
    return line + "\n";
}

std::string emlxPropertyList(const std::optional<std::string>& flags, const std::string& valueElement) {
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>date-last-viewed</key>\n"
        "\t<integer>1114012345</integer>\n"
        "\t<key>date-received</key>\n"
        "\t<integer>1114012300</integer>\n";
    if (flags) {
        plist += "\t<key>flags</key>\n\t<" + valueElement + ">" + *flags + "</" + valueElement + ">\n";
    }
    plist +=
        "\t<key>remote-id</key>\n"
        "\t<string>4711</string>\n"
        "</dict>\n"
        "</plist>\n";
    return plist;
}

std::string emlxFileBytes(const std::string& message, const std::string& plist) {
    return emlxCountLine(message.size()) + message + plist;
}

fs::path writeEmlx(const fs::path& messagesDir, const std::string& id, const std::string& message,
                   const std::optional<std::string>& flags) {
    return writeBytesFile(messagesDir / (id + ".emlx"), emlxFileBytes(message, emlxPropertyList(flags)));
}

fs::path writePartialEmlx(const fs::path& messagesDir, const std::string& id, const std::string& message,
                          const std::map<std::string, std::string>& parts, const std::optional<std::string>& flags) {
    for (const auto& [partPath, bytes] : parts) {
        const std::string name = partPath.empty() ? id + ".emlxpart" : id + "." + partPath + ".emlxpart";
        writeBytesFile(messagesDir / name, bytes);
    }
    return writeBytesFile(messagesDir / (id + ".partial.emlx"), emlxFileBytes(message, emlxPropertyList(flags)));
}

fs::path writeAttachmentFile(const fs::path& messagesDir, const std::string& id, const std::string& partPath,
                             const std::string& fileName, const std::string& bytes) {
    return writeBytesFile(messagesDir.parent_path() / "Attachments" / id / partPath / fileName, bytes);
}

std::string textMessage(const std::string& subject, const std::string& body, const std::string& from,
                        const std::string& date) {
    return "From: " + from +
           "\r\n"
           "To: Bob Example <bob@example.com>\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Date: " +
           date +
           "\r\n"
           "Message-ID: <" +
           std::to_string(std::hash<std::string>{}(subject + body)) +
           "@example.com>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n"
           "Content-Transfer-Encoding: 7bit\r\n"
           "\r\n" +
           body + "\r\n";
}

std::string base64Lines(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        encoded += alphabet[(v >> 18) & 63];
        encoded += alphabet[(v >> 12) & 63];
        encoded += alphabet[(v >> 6) & 63];
        encoded += alphabet[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        encoded += alphabet[(v >> 18) & 63];
        encoded += alphabet[(v >> 12) & 63];
        encoded += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        encoded += '=';
    }
    std::string lines;
    for (std::size_t pos = 0; pos < encoded.size(); pos += 76)
        lines += encoded.substr(pos, 76) + "\r\n";
    return lines;
}

std::string mixedMessage(const std::string& subject, const std::string& text, const std::string& fileName,
                         const std::string& attachmentBase64, bool partial) {
    return mixedMessageWithFileParams(subject, text, "name=\"" + fileName + "\"", "filename=\"" + fileName + "\"",
                                      attachmentBase64, partial);
}

std::string mixedMessageWithFileParams(const std::string& subject, const std::string& text,
                                       const std::string& typeParams, const std::string& dispositionParams,
                                       const std::string& attachmentBase64, bool partial) {
    std::string m =
        "From: Carol Example <carol@example.com>\r\n"
        "To: Bob Example <bob@example.com>\r\n"
        "Subject: " +
        subject +
        "\r\n"
        "Date: Wed, 06 Mar 2002 09:15:00 +0000\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"=-bnd-42\"\r\n"
        "\r\n"
        "This is a multi-part message in MIME format.\r\n"
        "--=-bnd-42\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n"
        "Content-Transfer-Encoding: 7bit\r\n"
        "\r\n" +
        text +
        "\r\n"
        "--=-bnd-42\r\n"
        "Content-Type: application/octet-stream" +
        (typeParams.empty() ? std::string() : "; " + typeParams) +
        "\r\n"
        "Content-Disposition: attachment" +
        (dispositionParams.empty() ? std::string() : "; " + dispositionParams) +
        "\r\n"
        "Content-Transfer-Encoding: base64\r\n";
    if (partial) {
        m += "X-Apple-Content-Length: " + std::to_string(attachmentBase64.size()) + "\r\n\r\n\r\n";
    } else {
        m += "\r\n" + attachmentBase64;
    }
    m += "--=-bnd-42--\r\n";
    return m;
}

std::string partialSinglePartMessage(const std::string& subject, const std::string& fileName) {
    return "From: Dave Example <dave@example.com>\r\n"
           "To: Carol Example <carol@example.com>\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Date: Mon, 04 Mar 2002 08:00:00 +0000\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: application/octet-stream; name=\"" +
           fileName +
           "\"\r\n"
           "Content-Disposition: attachment; filename=\"" +
           fileName +
           "\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "X-Apple-Content-Length: 4096\r\n"
           "\r\n";
}

std::string forwardingMessage(const std::string& subject, const std::string& attachedMessage) {
    return "From: Alice Example <alice@example.com>\r\n"
           "To: Bob Example <bob@example.com>\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Date: Thu, 07 Mar 2002 10:00:00 +0000\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"=-fwd-7\"\r\n"
           "\r\n"
           "--=-fwd-7\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n"
           "\r\n"
           "Forwarded below.\r\n"
           "--=-fwd-7\r\n"
           "Content-Type: message/rfc822\r\n"
           "Content-Disposition: attachment\r\n"
           "\r\n" +
           attachedMessage +
           "\r\n"
           "--=-fwd-7--\r\n";
}

std::string uuidName(unsigned n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-0000-4000-8000-%012X", n, n * 7919u);
    return buf;
}

fs::path makeV1Mailbox(const fs::path& mailbox) {
    fs::create_directories(mailbox / "Messages");
    return mailbox / "Messages";
}

fs::path makeV2Mailbox(const fs::path& mailbox, const std::string& uuid, const std::string& dataPath) {
    const fs::path messages = mailbox / uuid / dataPath / "Messages";
    fs::create_directories(messages);
    return messages;
}

fs::path writeMailOwnData(const fs::path& directory) {
    const fs::path mailData = directory / "MailData";
    writeBytesFile(mailData / "Envelope Index", "SQLite format 3");
    writeBytesFile(mailData / "SyncedRules.plist", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array/></plist>\n");
    writeBytesFile(mailData / "Signatures" / "AllSignatures.plist", "<plist version=\"1.0\"><array/></plist>\n");
    writeBytesFile(mailData / "Signatures" / (uuidName(900) + ".mailsignature"),
                   "Content-Type: text/plain\r\nMessage-Id: <sig@example.com>\r\n\r\nJoe\r\n");
    return mailData;
}

fs::path makeLibraryVersionDirectory(const fs::path& versionDir) {
    writeMailOwnData(versionDir);
    return versionDir;
}

namespace {

// Adds one message to a Messages directory and to the expectation.
void addMessage(LibraryExpectation& e, const fs::path& messagesDir, const std::string& id, const std::string& subject) {
    writeEmlx(messagesDir, id, textMessage(subject, "Body of " + subject + "\r\nsecond line"));
    e.subjects.push_back(subject);
}

const std::string kAttachmentBytes = std::string("%PDF-1.4 fixture\n\x00\x01\x02\xff binary tail\n", 32);

}  // namespace

LibraryExpectation buildOlderLibrary(const fs::path& root) {
    LibraryExpectation e;
    fs::create_directories(root);

    // Skipped at library level.
    writeMailOwnData(root);
    fs::create_directories(root / ".Trash" / "Lost.mbox" / "Messages");

    const fs::path account = root / "POP-jdoe@pop.example.com";
    const std::string acc = "POP-jdoe@pop.example.com";

    // INBOX: one whole message, one partial message with its part file, noise.
    const fs::path inbox = makeV1Mailbox(account / "INBOX.mbox");
    addMessage(e, inbox, "1", "Older inbox one");
    writePartialEmlx(
        inbox, "2",
        mixedMessage("Older inbox partial", "See the attachment.", "report.pdf", base64Lines(kAttachmentBytes), true),
        {{"2", base64Lines(kAttachmentBytes)}});
    e.subjects.push_back("Older inbox partial");
    writeBytesFile(inbox / ".DS_Store", "Bud1");
    writeBytesFile(inbox / "._1.emlx", "\x00\x05\x16\x07 AppleDouble");
    writeBytesFile(inbox / "3.emlxpart", "orphan part");
    e.mailboxCounts[acc + "/INBOX"] = 2;

    // Case of the extension is ignored; child mailboxes.
    addMessage(e, makeV1Mailbox(account / "Work.IMAPMBOX"), "10", "Older work");
    e.mailboxCounts[acc + "/Work"] = 1;
    const fs::path projects = makeV1Mailbox(account / "Work.IMAPMBOX" / "Projects.mbox");
    addMessage(e, projects, "11", "Older project one");
    addMessage(e, projects, "12", "Older project two");
    e.mailboxCounts[acc + "/Work/Projects"] = 2;

    // A grouping directory with an RSS mailbox; an empty grouping directory.
    addMessage(e, makeV1Mailbox(account / "Old" / "Sent.rssmbox"), "20", "Older sent");
    e.mailboxCounts[acc + "/Old/Sent"] = 1;
    e.groupingFolders.push_back(acc + "/Old");
    fs::create_directories(account / "Empty");

    // A mailbox without Messages is still a mailbox, with no message.
    fs::create_directories(account / "Drafts.mbox");
    e.mailboxCounts[acc + "/Drafts"] = 0;

    // A directory holding "mbox" and no "Messages" keeps its mail in that
    // file: a mailbox export put into the library, and a directory named like
    // no mailbox, whose mailbox below is read as anywhere else.
    writeBytesFile(account / "Exported" / "mbox", mboxOfSubjects({"Older exported"}));
    e.mboxMailboxes[acc + "/Exported"] = 1;
    e.subjects.push_back("Older exported");
    addMessage(e, makeV1Mailbox(account / "Exported" / "Inner.mbox"), "30", "Older exported inner");
    e.mailboxCounts[acc + "/Exported/Inner"] = 1;
    writeBytesFile(account / "Saved.mbox" / "mbox", mboxOfSubjects({"Older saved"}));
    e.mboxMailboxes[acc + "/Saved"] = 1;
    e.subjects.push_back("Older saved");

    // An account with nothing below it is not shown.
    fs::create_directories(root / "IMAP-empty@imap.example.com" / "Nothing");
    return e;
}

LibraryExpectation buildV2Library(const fs::path& root, const std::string& versionDir) {
    LibraryExpectation e;
    const fs::path lib = root / versionDir;
    fs::create_directories(lib);

    writeMailOwnData(lib);
    fs::create_directories(lib / ".Spotlight" / "Lost.mbox");

    const std::string acc = uuidName(100);
    const fs::path account = lib / acc;

    // INBOX: messages below two UUID children and at two depths.
    const fs::path inbox = account / "INBOX.mbox";
    const fs::path deep = makeV2Mailbox(inbox, uuidName(2), "Data/1/2");
    addMessage(e, deep, "1", "V2 inbox one");
    addMessage(e, deep, "2", "V2 inbox two");
    writeBytesFile(deep / "._1.emlx", "\x00\x05\x16\x07 AppleDouble");
    // A partial message whose attachment lies in Attachments/<id>/<part>/.
    writePartialEmlx(
        deep, "4",
        mixedMessage("V2 inbox partial", "Attached below.", "report.pdf", base64Lines(kAttachmentBytes), true));
    writeAttachmentFile(deep, "4", "2", "report.pdf", kAttachmentBytes);
    e.subjects.push_back("V2 inbox partial");
    // .emlx files inside Attachments are never messages.
    writeEmlx(deep.parent_path() / "Attachments" / "4" / "3", "77", textMessage("never seen 3", "x"));
    const fs::path shallow = makeV2Mailbox(inbox, uuidName(2), "Data");
    addMessage(e, shallow, "3", "V2 inbox three");
    const fs::path second = makeV2Mailbox(inbox, uuidName(3), "Data/9");
    addMessage(e, second, "5", "V2 inbox five");
    fs::create_directories(inbox / "Info.plist.d");  // stray directory, passed by
    writeBytesFile(inbox / "Info.plist", "<plist/>");
    e.mailboxCounts[acc + "/INBOX"] = 5;

    // Work with a child mailbox and a stray directory inside the mailbox.
    addMessage(e, makeV2Mailbox(account / "Work.mbox", uuidName(4)), "10", "V2 work");
    e.mailboxCounts[acc + "/Work"] = 1;
    addMessage(e, makeV2Mailbox(account / "Work.mbox" / "Projects.mbox", uuidName(5), "Data/3"), "11", "V2 project");
    e.mailboxCounts[acc + "/Work/Projects"] = 1;
    writeEmlx(makeV1Mailbox(account / "Work.mbox" / "Stray"), "31", textMessage("never seen 4", "x"));

    // A grouping directory, and an ".imapmbox" directory that is one too here.
    addMessage(e, makeV2Mailbox(account / "Old" / "Sent.mbox", uuidName(6)), "20", "V2 sent");
    e.mailboxCounts[acc + "/Old/Sent"] = 1;
    e.groupingFolders.push_back(acc + "/Old");
    addMessage(e, makeV2Mailbox(account / "Archive.imapmbox" / "Y2001.mbox", uuidName(7)), "21", "V2 archive");
    e.mailboxCounts[acc + "/Archive.imapmbox/Y2001"] = 1;
    e.groupingFolders.push_back(acc + "/Archive.imapmbox");
    fs::create_directories(account / "Empty");
    e.groupingFolders.push_back(acc + "/Empty");
    // A mailbox export put into the library: its mail is in its "mbox".
    writeBytesFile(account / "Saved.mbox" / "mbox", mboxOfSubjects({"V2 saved"}));
    e.mboxMailboxes[acc + "/Saved"] = 1;
    e.subjects.push_back("V2 saved");

    // An account with nothing below it is not shown.
    fs::create_directories(lib / uuidName(101));
    return e;
}

namespace {

// The mbox file an older Mail version kept for a mailbox, left behind when
// the mailbox moved to .emlx files.
void writeStaleMbox(const fs::path& mailbox, const std::string& name) {
    writeBytesFile(mailbox / "mbox", "From - Mon Jan 03 10:00:00 2005\nSubject: Stale " + name +
                                         "\nDate: Mon, 03 Jan 2005 10:00:00 +0000\n\nan old copy\n\n"
                                         "From - Mon Jan 03 10:05:00 2005\nSubject: Stale " +
                                         name + " too\n\nanother\n");
}

}  // namespace

LibraryExpectation buildUpgradedOlderLibrary(const fs::path& root) {
    LibraryExpectation e;
    const std::string acc = "POP-jdoe@pop.example.com";
    const fs::path account = root / acc;

    const fs::path inbox = makeV1Mailbox(account / "INBOX.mbox");
    addMessage(e, inbox, "1", "Upgraded inbox one");
    addMessage(e, inbox, "2", "Upgraded inbox two");
    writePartialEmlx(inbox, "3",
                     mixedMessage("Upgraded inbox partial", "See the attachment.", "report.pdf",
                                  base64Lines(kAttachmentBytes), true),
                     {{"2", base64Lines(kAttachmentBytes)}});
    e.subjects.push_back("Upgraded inbox partial");
    writeStaleMbox(account / "INBOX.mbox", "inbox");
    e.mailboxCounts[acc + "/INBOX"] = 3;

    const fs::path sent = makeV1Mailbox(account / "Sent.mbox");
    addMessage(e, sent, "10", "Upgraded sent one");
    addMessage(e, sent, "11", "Upgraded sent two");
    writeStaleMbox(account / "Sent.mbox", "sent");
    e.mailboxCounts[acc + "/Sent"] = 2;

    addMessage(e, makeV1Mailbox(account / "Work.imapmbox"), "20", "Upgraded work");
    writeStaleMbox(account / "Work.imapmbox", "work");
    e.mailboxCounts[acc + "/Work"] = 1;
    const fs::path projects = makeV1Mailbox(account / "Work.imapmbox" / "Projects.mbox");
    addMessage(e, projects, "21", "Upgraded project one");
    addMessage(e, projects, "22", "Upgraded project two");
    writeStaleMbox(account / "Work.imapmbox" / "Projects.mbox", "projects");
    e.mailboxCounts[acc + "/Work/Projects"] = 2;

    addMessage(e, makeV1Mailbox(account / "Old" / "Archive.rssmbox"), "30", "Upgraded archive");
    writeStaleMbox(account / "Old" / "Archive.rssmbox", "archive");
    e.mailboxCounts[acc + "/Old/Archive"] = 1;
    e.groupingFolders.push_back(acc + "/Old");

    makeV1Mailbox(account / "Drafts.mbox");
    writeStaleMbox(account / "Drafts.mbox", "drafts");
    e.mailboxCounts[acc + "/Drafts"] = 0;

    // The empty "mbox" an upgrade leaves a mailbox that had no messages.
    writeBytesFile(account / "Saved.mbox" / "mbox", "");
    e.mailboxCounts[acc + "/Saved"] = 0;
    return e;
}

LibraryExpectation buildFirstV2Library(const fs::path& root, const std::string& versionDir) {
    LibraryExpectation e;
    const std::string acc = uuidName(200);
    const fs::path account = makeLibraryVersionDirectory(root / versionDir) / acc;

    const fs::path inbox = makeV1Mailbox(account / "INBOX.mbox");
    addMessage(e, inbox, "1", "First V2 inbox one");
    addMessage(e, inbox, "2", "First V2 inbox two");
    writePartialEmlx(
        inbox, "3",
        mixedMessage("First V2 inbox partial", "Attached below.", "report.pdf", base64Lines(kAttachmentBytes), true));
    writeAttachmentFile(inbox, "3", "2", "report.pdf", kAttachmentBytes);
    e.subjects.push_back("First V2 inbox partial");
    writeStaleMbox(account / "INBOX.mbox", "inbox");
    e.mailboxCounts[acc + "/INBOX"] = 3;

    const fs::path sent = makeV1Mailbox(account / "Sent.mbox");
    addMessage(e, sent, "10", "First V2 sent");
    writePartialEmlx(
        sent, "11",
        mixedMessage("First V2 sent partial", "See the attachment.", "report.pdf", base64Lines(kAttachmentBytes), true),
        {{"2", base64Lines(kAttachmentBytes)}});
    e.subjects.push_back("First V2 sent partial");
    e.mailboxCounts[acc + "/Sent"] = 2;

    addMessage(e, makeV1Mailbox(account / "Work.mbox"), "20", "First V2 work");
    e.mailboxCounts[acc + "/Work"] = 1;
    addMessage(e, makeV1Mailbox(account / "Work.mbox" / "Projects.mbox"), "21", "First V2 project");
    writeStaleMbox(account / "Work.mbox" / "Projects.mbox", "projects");
    e.mailboxCounts[acc + "/Work/Projects"] = 1;

    const fs::path mixed = account / "Mixed.mbox";
    addMessage(e, makeV1Mailbox(mixed), "30", "First V2 mixed own");
    const fs::path below = makeV2Mailbox(mixed, uuidName(201), "Data/3");
    addMessage(e, below, "31", "First V2 mixed below one");
    addMessage(e, below, "32", "First V2 mixed below two");
    writeStaleMbox(mixed, "mixed");
    e.mailboxCounts[acc + "/Mixed"] = 3;

    writeBytesFile(account / "Saved.mbox" / "mbox", "");
    e.mailboxCounts[acc + "/Saved"] = 0;
    return e;
}

LibraryExpectation buildMboxFileLibrary(const fs::path& root, FixtureLayout layout) {
    LibraryExpectation e;
    const bool v2 = layout == FixtureLayout::V2;
    const std::string acc = v2 ? uuidName(300) : "IMAP-jdoe@imap.example.com";
    const fs::path account = (v2 ? makeLibraryVersionDirectory(root / "V2") : root) / acc;
    unsigned uuids = 301;
    const auto messagesOf = [&](const fs::path& mailbox) {
        return v2 ? makeV2Mailbox(mailbox, uuidName(uuids++), "Data/1") : makeV1Mailbox(mailbox);
    };
    const std::string prefix = v2 ? "V2 " : "Older ";

    const fs::path archive = account / "Archive.mbox";
    writeBytesFile(archive / "mbox", "");
    e.mailboxCounts[acc + "/Archive"] = 0;
    const fs::path year = messagesOf(archive / "2019.mbox");
    addMessage(e, year, "1", prefix + "2019 one");
    addMessage(e, year, "2", prefix + "2019 two");
    writeStaleMbox(archive / "2019.mbox", "2019");
    e.mailboxCounts[acc + "/Archive/2019"] = 2;

    const std::vector<std::string> saved = {prefix + "saved one", prefix + "saved two"};
    writeBytesFile(account / "Saved.mbox" / "mbox", mboxOfSubjects(saved));
    e.mboxMailboxes[acc + "/Saved"] = 2;
    e.subjects.insert(e.subjects.end(), saved.begin(), saved.end());

    const fs::path inbox = messagesOf(account / "INBOX.mbox");
    addMessage(e, inbox, "10", prefix + "inbox one");
    addMessage(e, inbox, "11", prefix + "inbox two");
    writeStaleMbox(account / "INBOX.mbox", "inbox");
    e.mailboxCounts[acc + "/INBOX"] = 2;
    return e;
}

LibraryExpectation buildTwoAccountLibrary(const fs::path& root, FixtureLayout layout) {
    LibraryExpectation e;
    const bool v2 = layout == FixtureLayout::V2;
    const fs::path library = v2 ? makeLibraryVersionDirectory(root / "V2") : root;
    const auto messagesOf = [&](const fs::path& mailbox, unsigned n, const std::string& dataPath) {
        return v2 ? makeV2Mailbox(mailbox, uuidName(400 + n), dataPath) : makeV1Mailbox(mailbox);
    };
    const fs::path inbox = messagesOf(library / "A" / "INBOX.mbox", 0, "Data");
    addMessage(e, inbox, "1", "A inbox one");
    addMessage(e, inbox, "2", "A inbox two");
    e.mailboxCounts["A/INBOX"] = 2;
    addMessage(e, messagesOf(library / "A" / "Work.mbox", 1, "Data/1"), "3", "A work");
    e.mailboxCounts["A/Work"] = 1;
    addMessage(e, messagesOf(library / "A" / "Group" / "Sent.mbox", 2, "Data"), "4", "A sent");
    e.mailboxCounts["A/Group/Sent"] = 1;
    e.groupingFolders.push_back("A/Group");
    addMessage(e, messagesOf(library / "B" / "INBOX.mbox", 3, "Data"), "5", "B inbox");
    e.mailboxCounts["B/INBOX"] = 1;
    return e;
}

std::string mboxOfSubjects(const std::vector<std::string>& subjects) {
    std::vector<std::string> messages;
    for (const std::string& subject : subjects)
        messages.push_back(simpleMessage(subject, "Body of " + subject + "\n"));
    return mboxOf(messages);
}

std::vector<std::string> buildLookAlikeMailbox(const fs::path& parent) {
    const std::vector<std::string> subjects = {"Work one", "Work two", "Work three"};
    writeBytesFile(parent / "Work.mbox" / "mbox", mboxOfSubjects(subjects));
    writeBytesFile(parent / "Work.mbox" / "Projects-2019-Final report drafts v2" / "notes.txt", "drafts\n");
    return subjects;
}

}  // namespace brindlemark::testsupport
