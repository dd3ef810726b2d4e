// What every fuzz target shares: a broken invariant aborts the process with
// a message naming the target and the rule, so that libFuzzer (and the
// replay of the starting corpus and regressions) reports it as a crash.
//
// The checks of the mail repair's address rule, envelope lines, bare "From "
// lines, lone CRs and long date tokens are listed in one place,
// strictMailChecks() below; they are on, and the environment variable
// BRINDLEMARK_FUZZ_STRICT_MAIL=0 turns them off to compare with the weaker
// checks while looking into a report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindlemark::fuzz {

// Aborts with "brindlemark fuzz: <target>: invariant broken: <rule>" and the
// detail when the condition is false.
void check(bool condition, const char* target, const char* rule, std::string_view detail = {});

// False only when BRINDLEMARK_FUZZ_STRICT_MAIL is set to 0. The checks it keeps on:
//  - mime: the repair never drops an address a lenient reader finds in the
//    original address fields;
//  - mime: a message with address fields, repaired a second time, renders
//    as after the first repair (without them the check is always on);
//  - mime: a message that loads without its leading envelope line
//    ("From sender date") also loads with it;
//  - mbox: a line that is exactly "From " comes back from the quoting and
//    the unquoting unchanged, and a message with a lone CR comes back from
//    the MIME writer as one entry;
//  - header, mime, emlx: dates with all-digit tokens of ten digits or more
//    are read and range-checked like any other.
bool strictMailChecks();

// True when the text holds a run of ten digits or more (such tokens reach the
// date readers only with the strict mail checks on).
bool hasLongDigitRun(std::string_view text);

// A directory of this process's own under $TMPDIR (default /tmp), made on
// the first call and removed at exit, for the files a target writes.
const std::string& workDirectory(const char* target);

// Fixed process state for reproducible runs: time zone UTC, C locale.
void initProcess();

// Bytes shown in a message: printable ASCII as it is, others as \xNN, cut
// after limit bytes.
std::string printable(std::string_view bytes, std::size_t limit = 200);

}  // namespace brindlemark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
