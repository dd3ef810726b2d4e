// Date repair: a Date field that a mail program wrote loosely (separators
// other than blanks, fields out of order, old zone names) rebuilt in RFC 822
// form, only when it was read whole. Month and weekday names are those of
// platform/mimekit/MailDate, zone names those of its zone table.
#pragma once

class CkMime;

namespace QuorvelMIMEEngineCommon {

// The Date field rebuilt in RFC 822 form, written only when day, month, year
// and time were read and the zone, when one is written, is known; anything
// less leaves the field as it was, so no message moves in time.
void repairDate(CkMime& entity);

}  // namespace QuorvelMIMEEngineCommon
