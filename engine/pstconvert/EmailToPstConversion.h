#pragma once

// The PST side of the e-mail items' convertToPstMessage: a program that
// fills PST messages from e-mail items calls installEmailToPstConversion once
// (nothing installs it on its own); from then on the items hand their parsed
// e-mail to convertEmailToPstMessage (engine/model/PstMessageConversion.h).

#include "engine/model/PstMessageConversion.h"

namespace QuorvelMIMEEngineCommon {

// Runs CkEmailToPSTMessageConverter for the file on the e-mail and the
// message; then, when markRead (whatever the converter returned), sets bit 0
// (read) of the message's PidTagMessageFlags. Returns the converter's result
// (-1, with nothing written, for a null message).
int convertEmailToPstMessage(pst::pst_file* file, CkEmail& email, const std::shared_ptr<pst::message>& message,
                             bool markRead);

// Installs convertEmailToPstMessage as the engine's PST conversion.
void installEmailToPstConversion();

}  // namespace QuorvelMIMEEngineCommon
