#include "engine/pstconvert/EmailToPstConversion.h"

#include "engine/pstconvert/CkEmailToPSTMessageConverter.h"
#include "pst/message.h"

#include <cstdint>

namespace QuorvelMIMEEngineCommon {

int convertEmailToPstMessage(pst::pst_file* file, CkEmail& email, const std::shared_ptr<pst::message>& message,
                             bool markRead) {
    if (!message) {
        return -1;
    }
    CkEmailToPSTMessageConverter converter(file);
    const int result = converter.convertEmail(&email, message);
    if (markRead) {
        const std::uint32_t flags =
            message->m_bag.prop_exists(pst::tag_message_flags) ? message->m_bag.read_prop_4(pst::tag_message_flags) : 0;
        message->set_prop(pst::tag_message_flags, static_cast<std::int32_t>(flags | pst::message_flag_read));
    }
    return result;
}

void installEmailToPstConversion() { setPstMessageConversion(&convertEmailToPstMessage); }

}  // namespace QuorvelMIMEEngineCommon
