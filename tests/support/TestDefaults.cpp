#include "tests/support/TestDefaults.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale>

namespace brindlemark::testsupport {

void pinTestDefaults() {
    setenv("TZ", "UTC", 1);
    tzset();
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());

    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US_POSIX"), status);
}

}  // namespace brindlemark::testsupport
