#pragma once

namespace brindlemark::testsupport {

// Pins what tests must not take from the machine: the C and C++ locales
// ("C"), the TZ variable ("UTC") and ICU's default time zone (UTC) and
// locale (en_US_POSIX). Safe to call more than once.
void pinTestDefaults();

// Registered by including this header: every test program that includes it
// pins the defaults before its first test.
inline const bool kTestDefaultsPinned = [] {
    pinTestDefaults();
    return true;
}();

}  // namespace brindlemark::testsupport
