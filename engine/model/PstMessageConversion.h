#pragma once

// The one way from the engine's e-mail items to the PST conversion. The
// engine links neither the PST library nor the converter: the PST
// conversion library installs its entry point here by an explicit call
// (installEmailToPstConversion in engine/pstconvert), and an item's
// convertToPstMessage hands its parsed e-mail to whatever is installed. With
// nothing installed the items convert nothing and return false.
//
// Installing is meant for program start; the entry point is kept in an
// atomic, so items on other threads see either the old or the new one.

#include <memory>

class CkEmail;

namespace pst {
class pst_file;
class message;
}  // namespace pst

namespace QuorvelMIMEEngineCommon {

// Fills message from email (the PST file's converter), then, when markRead,
// sets the read bit of the message's PidTagMessageFlags. Returns the
// converter's result: 0 when done. Errors of the PST library pass through.
using PstMessageConversion = int (*)(pst::pst_file* file, CkEmail& email, const std::shared_ptr<pst::message>& message,
                                     bool markRead);

// Installs the entry point; null removes it.
void setPstMessageConversion(PstMessageConversion conversion);

// The installed entry point; null when none is.
PstMessageConversion pstMessageConversion();

}  // namespace QuorvelMIMEEngineCommon
