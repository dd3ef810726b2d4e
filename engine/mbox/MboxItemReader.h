#pragma once
// The messages of one mbox file as a source folder hands them out: every
// folder whose messages live in an mbox file (an mbox folder, a mailbox
// export, a library mailbox that kept only its "mbox" file) reads them
// through this.
//
// Messages are read in file order, one at a time (engine/mbox/MboxFormat.h
// says how entries are separated); each becomes a job that makes its
// MBOXEmailAsset. The file is open only while its messages are read: it is
// closed at its end, at an error and by reset, and the reader holds no
// buffer once closed, so a tree of thousands of such folders holds no open
// file and no stream object.
//
// Progress: nothing is read while a tree is built, so such a folder does not
// count its messages ahead (its item count is -1). An mbox folder's progress
// total is the size of the file in bytes (progressTotal), each message
// advancing it by its own size in bytes. A folder of a store whose progress
// counts messages (an Apple Mail library, whose other mailboxes count their
// message files) takes the number of messages the file holds (countMessages,
// read when the export asks for the total) and advances by 1 a message.

#include "engine/mbox/MboxFormat.h"
#include "engine/model/AssetJobs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QuorvelMIMEEngineCommon {

class MboxItemReader {
public:
    MboxItemReader();
    ~MboxItemReader();
    MboxItemReader(const MboxItemReader&) = delete;
    MboxItemReader& operator=(const MboxItemReader&) = delete;

    // What a message advances the progress by.
    enum class Unit {
        Bytes,    // its size in bytes
        Message,  // 1
    };

    // What it means that nothing is at the path (no entry, a link to nowhere
    // or into a loop: MboxReader::open).
    enum class Missing {
        EmptyMailbox,  // the file was not there when the source was loaded either
        Error,         // the file was there when the source was loaded: it is gone
    };

    // The job that makes the next message of the file at path (its item's
    // size: as unit says); empty when no message is left. A file that exists
    // but cannot be opened or read, and a file missing where missing says it
    // is an error, throws SourceReadError, once, where the reading stopped,
    // with the log text "\r\nError while reading file: <path> (<reason>)"
    // ("No such file or directory" for a file gone). After the end or the
    // error, calls give nothing until reset.
    AssetJob nextJob(const std::string& path, Unit unit = Unit::Bytes, Missing missing = Missing::EmptyMailbox);
    // Closes the file and lets go of the buffer; the next call starts again
    // at the beginning of the file.
    void reset();

    // The progress total of a folder read from the file at path: its size in
    // bytes; 0 when it is missing or cannot be read. Never throws.
    static int64_t progressTotal(const std::string& path);
    // The number of messages nextJob gives for the file at path, read through
    // to its end; what cannot be read counts nothing. Never throws.
    static int64_t countMessages(const std::string& path);

private:
    // The end of the messages (or a failure): the file is closed.
    void end();
    // No job: empty at the end of the messages; throws SourceReadError when
    // the reading ended on a failure.
    AssetJob noMoreMessages(const std::string& path) const;

    std::unique_ptr<MboxReader> m_reader;
    std::vector<char> m_messageBuffer;
    bool m_ended = false;
    std::string m_readFailure;  // why the reading ended early; empty when it did not
};

}  // namespace QuorvelMIMEEngineCommon
