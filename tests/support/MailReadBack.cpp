#include "tests/support/MailReadBack.h"

#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace brindlemark::testsupport {

namespace {

// Reads every message below an export root back, one line per message:
// "<eml|mbox>\t<decoded subject>\t<1 when the body holds the line
// 'From the start' unquoted>\t<1 when it holds it quoted once>\t<file
// name>=<decoded content, backslash-escaped>,... of the parts that name a
// file>".
const char* kReadBack = R"PY(
import email, mailbox, os, sys
from email import policy
from email.header import decode_header, make_header

def subject(msg):
    raw = msg.get('Subject')
    if raw is None:
        return ''
    return str(make_header(decode_header(str(raw)))).replace('\t', ' ')

def body_flags(msg):
    text = b''
    for part in msg.walk():
        if part.get_content_maintype() == 'text':
            text += part.get_payload(decode=True) or b''
    lines = text.replace(b'\r\n', b'\n').split(b'\n')
    return ('1' if b'From the start' in lines else '0', '1' if b'>From the start' in lines else '0')

out = []
for dirpath, dirs, files in os.walk(sys.argv[1]):
    for f in sorted(files):
        p = os.path.join(dirpath, f)
        if f.endswith('.eml'):
            with open(p, 'rb') as fh:
                msgs = [('eml', email.message_from_binary_file(fh, policy=policy.compat32))]
        elif f.endswith('.mbox') or f == 'mbox':
            msgs = [('mbox', m) for m in mailbox.mbox(p, create=False)]
        else:
            continue
        for kind, m in msgs:
            plain, quoted = body_flags(m)
            names = [part.get_filename() + '=' +
                     (part.get_payload(decode=True) or b'').decode('latin-1').encode('unicode_escape').decode('ascii')
                     for part in m.walk() if part.get_filename()]
            out.append('\t'.join([kind, subject(m), plain, quoted, ','.join(names)]))
sys.stdout.write('\n'.join(out) + ('\n' if out else ''))
)PY";

}  // namespace

std::vector<ReadMessage> readBackMessages(const boost::filesystem::path& root) {
    const CommandResult r = runPython(kReadBack, {root.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<ReadMessage> messages;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cols;
        std::istringstream fields(line);
        for (std::string col; std::getline(fields, col, '\t');)
            cols.push_back(col);
        cols.resize(5);
        messages.push_back({cols[0], cols[1], cols[2] == "1", cols[3] == "1", cols[4]});
    }
    return messages;
}

std::vector<std::string> sortedSubjects(const std::vector<ReadMessage>& messages) {
    std::vector<std::string> s;
    for (const auto& m : messages)
        s.push_back(m.subject);
    std::sort(s.begin(), s.end());
    return s;
}

}  // namespace brindlemark::testsupport
