// The smallest PST store that messages can be made and saved in, held in a
// node database:
//   0x61   the name-to-id map: PidTagNameidBucketCount 251 and empty GUID,
//          entry and string streams;
//   0x692  the recipient table template, 0x671 the attachment table template:
//          empty Unicode tables with their template columns;
//   0x122  the root folder, and one mail folder below it: folder property
//          contexts (display name, content count, unread count, subfolders),
//          each with a hierarchy table (nid | 0x0D) and a contents table
//          (nid | 0x0E) of the template columns; the root's hierarchy table
//          holds the mail folder's row.
// Every node is made with create_node and saved.
#pragma once

#include "pst/message.h"
#include "pst/pst_folder.h"
#include "pst/ltp/property_bag.h"
#include "pst/ndb/node_database.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pst {

inline constexpr node_id nid_root_folder = 0x122;

inline constexpr prop_tag tag_display_name = 0x3001001F;
inline constexpr prop_tag tag_subfolders = 0x360A000B;

// The columns of each table kind beyond the row id and row version that
// every table has.
const std::vector<prop_tag>& recipient_table_columns();
const std::vector<prop_tag>& attachment_table_columns();
const std::vector<prop_tag>& hierarchy_table_columns();
const std::vector<prop_tag>& contents_table_columns();

struct store_skeleton {
    std::shared_ptr<node_database> db;
    std::shared_ptr<pst_folder> root;
    std::shared_ptr<pst_folder> mail_folder;
};

// Builds the store in a database that holds none of its nodes yet (else
// duplicate_key<unsigned int>). The mail folder gets the display name given.
store_skeleton create_store_skeleton(const std::shared_ptr<node_database>& db,
                                     const std::wstring& mail_folder_name = L"Inbox");

// Makes a new, saved message in the folder: a node id of type 4 from
// alloc_nid, a top-level node under the folder with an empty property
// context, its recipient table (sub-node 0x692 sharing the template's
// blocks), and a row of the folder's contents table whose row id is the
// message's node id; the folder's content count and unread count go up by
// one (the new message has no read flag). The message
// has no attachment table (the converter makes it from template 0x671 when
// needed).
std::shared_ptr<message> create_message_in_folder(const std::shared_ptr<pst_folder>& folder);

}  // namespace pst
