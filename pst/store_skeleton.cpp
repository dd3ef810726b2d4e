#include "pst/store_skeleton.h"

#include "pst/fixed_prop.h"
#include "pst/name_id_map.h"
#include "pst/ltp/table_builder.h"
#include "util/TextConversion.h"

#include <cstdint>

namespace pst {

const std::vector<prop_tag>& recipient_table_columns() {
    static const std::vector<prop_tag> columns = {
        0x0C150003,  // PidTagRecipientType
        0x0E0F000B,  // PidTagResponsibility
        0x0FF90102,  // PidTagRecordKey
        0x0FFE0003,  // PidTagObjectType
        0x0FFF0102,  // PidTagEntryId
        0x3001001F,  // PidTagDisplayName
        0x3002001F,  // PidTagAddressType
        0x3003001F,  // PidTagEmailAddress
        0x300B0102,  // PidTagSearchKey
        0x39000003,  // PidTagDisplayType
        0x39FF001F,  // PidTag7BitDisplayName
        0x3A40000B,  // PidTagSendRichInfo
    };
    return columns;
}

const std::vector<prop_tag>& attachment_table_columns() {
    static const std::vector<prop_tag> columns = {
        0x0E200003,  // PidTagAttachSize
        0x3704001F,  // PidTagAttachFilename
        0x37050003,  // PidTagAttachMethod
        0x370B0003,  // PidTagRenderingPosition
    };
    return columns;
}

const std::vector<prop_tag>& hierarchy_table_columns() {
    static const std::vector<prop_tag> columns = {
        0x0E300003,  // PidTagReplItemid
        0x0E330014,  // PidTagReplChangenum
        0x0E340102,  // PidTagReplVersionHistory
        0x0E380003,  // PidTagReplFlags
        0x3001001F,  // PidTagDisplayName
        0x36020003,  // PidTagContentCount
        0x36030003,  // PidTagContentUnreadCount
        0x360A000B,  // PidTagSubfolders
        0x3613001F,  // PidTagContainerClass
        0x66350003,  // PidTagPstHiddenCount
        0x66360003,  // PidTagPstHiddenUnread
    };
    return columns;
}

const std::vector<prop_tag>& contents_table_columns() {
    static const std::vector<prop_tag> columns = {
        0x00170003,  // PidTagImportance
        0x001A001F,  // PidTagMessageClass
        0x00360003,  // PidTagSensitivity
        0x0037001F,  // PidTagSubject
        0x00390040,  // PidTagClientSubmitTime
        0x0042001F,  // PidTagSentRepresentingName
        0x0057000B,  // PidTagMessageToMe
        0x0058000B,  // PidTagMessageCcMe
        0x0070001F,  // PidTagConversationTopic
        0x00710102,  // PidTagConversationIndex
        0x0E03001F,  // PidTagDisplayCc
        0x0E04001F,  // PidTagDisplayTo
        0x0E060040,  // PidTagMessageDeliveryTime
        0x0E070003,  // PidTagMessageFlags
        0x0E080003,  // PidTagMessageSize
        0x0E170003,  // PidTagMessageStatus
        0x0E300003,  // PidTagReplItemid
        0x0E330014,  // PidTagReplChangenum
        0x0E340102,  // PidTagReplVersionHistory
        0x0E380003,  // PidTagReplFlags
        0x0E3C0102,  // PidTagReplCopiedfromVersionhistory
        0x0E3D0102,  // PidTagReplCopiedfromItemid
        0x10970003,  // PidTagItemTemporaryFlags
        0x30080040,  // PidTagLastModificationTime
        0x65C60003,  // PidTagSecureSubmitFlags
    };
    return columns;
}

namespace {

constexpr std::uint32_t nid_type_normal_folder = 0x02;

std::uint32_t one_more(std::uint32_t count) { return count == UINT32_MAX ? count : count + 1; }

// A top-level node holding an empty table of the given columns.
void create_table_node(node_database& db, node_id nid, node_id parent, const std::vector<prop_tag>& columns) {
    create_empty_table(db.create_node(nid, parent), columns)->save();
}

void create_name_id_map_node(node_database& db) {
    property_bag bag(db.create_node(nid_name_id_map, 0));
    write_fixed_prop(bag, tag_nameid_bucket_count, nameid_default_bucket_count);
    for (const prop_tag stream : {tag_nameid_stream_guid, tag_nameid_stream_entry, tag_nameid_stream_string}) {
        bag.write_prop_bytes(stream, {});
    }
    bag.get_node().save();
}

std::shared_ptr<pst_folder> create_folder(const std::shared_ptr<node_database>& db, node_id nid,
                                          const std::shared_ptr<pst_folder>& parent, const std::wstring& name,
                                          bool has_subfolders) {
    // The root folder is its own parent.
    const node_id parent_nid = parent ? parent->get_id() : nid;
    auto folder = std::make_shared<pst_folder>(db, db->create_node(nid, parent_nid), parent);
    property_bag& bag = folder->get_bag();
    // An empty name is stored as an empty value (write_prop_string writes nothing).
    bag.write_prop_bytes(tag_display_name, QuorvelMIMEEngineCommon::wstring_to_bytes(name));
    write_fixed_prop(bag, tag_content_count, 0);
    write_fixed_prop(bag, tag_content_unread_count, 0);
    write_fixed_prop(bag, tag_subfolders, has_subfolders ? 1 : 0);
    folder->get_node()->save();

    create_table_node(*db, hierarchy_table_nid(nid), 0, hierarchy_table_columns());
    create_table_node(*db, contents_table_nid(nid), 0, contents_table_columns());

    if (parent) {
        table& siblings = *parent->get_hierarchy_table();
        const std::uint32_t row = siblings->add_row(nid);
        siblings->write_cell(row, tag_display_name, QuorvelMIMEEngineCommon::wstring_to_bytes(name));
        siblings->set_cell_value(row, tag_content_count, 0);
        siblings->set_cell_value(row, tag_content_unread_count, 0);
        siblings->set_cell_value(row, tag_subfolders, has_subfolders ? 1 : 0);
        siblings->save();
    }
    return folder;
}

}  // namespace

store_skeleton create_store_skeleton(const std::shared_ptr<node_database>& db, const std::wstring& mail_folder_name) {
    if (!db) {
        throw std::invalid_argument("a PST store needs a node database");
    }
    create_name_id_map_node(*db);
    create_table_node(*db, nid_recipient_table, 0, recipient_table_columns());
    create_table_node(*db, nid_attachment_table, 0, attachment_table_columns());

    store_skeleton store;
    store.db = db;
    store.root = create_folder(db, nid_root_folder, nullptr, L"", true);
    store.mail_folder = create_folder(db, db->alloc_nid(nid_type_normal_folder), store.root, mail_folder_name, false);
    return store;
}

std::shared_ptr<message> create_message_in_folder(const std::shared_ptr<pst_folder>& folder) {
    if (!folder) {
        throw std::invalid_argument("a message needs a folder");
    }
    node_database& db = *folder->get_db();
    const node_id nid = db.alloc_nid(nid_type_normal_message);
    auto msg = std::make_shared<message>(db.create_node(nid, folder->get_id()), folder);

    node_impl& message_node = msg->m_bag.get_node();
    node recipients = message_node.create_subnode(nid_recipient_table);
    recipients->share_blocks_from(*db.lookup_node(nid_recipient_table));
    message_node.save_subnode(recipients.get_impl());
    message_node.save();

    table& contents = *folder->get_contents_table();
    contents->add_row(nid);
    contents->save();
    // A message without PidTagMessageFlags is unread: it counts as unread
    // until a save with the read flag set takes it off the count.
    folder->set_content_count(one_more(folder->get_bag().read_prop_4(tag_content_count)));
    folder->set_unread_count(one_more(folder->get_bag().read_prop_4(tag_content_unread_count)));
    return msg;
}

}  // namespace pst
