#include "pst/ndb/node.h"

#include "pst/ndb/node_database.h"
#include "pst/ndb/exceptions.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace pst {

// ---- subnode_iterator ----

subnode_iterator& subnode_iterator::operator++() {
    if (m_iter.m_leaf) {
        m_iter.m_leaf->next(m_iter);
    }
    return *this;
}

subnode_iterator& subnode_iterator::operator--() {
    if (m_iter.m_leaf) {
        m_iter.m_leaf->prev(m_iter);
    }
    return *this;
}

const subnode_entry& subnode_iterator::operator*() const {
    if (!m_iter.m_leaf || m_iter.m_leaf_pos < 0 || m_iter.m_leaf_pos >= static_cast<int>(m_iter.m_leaf->num_values())) {
        throw std::out_of_range("sub-node iterator at the end");
    }
    return m_iter.m_leaf->get_value(static_cast<unsigned int>(m_iter.m_leaf_pos));
}

// ---- node_impl ----

node_impl::node_impl(std::shared_ptr<node_database> db, node_id nid, block_id data_bid, block_id sub_bid,
                     node_id parent_nid)
    : m_nid(nid), m_data_bid(data_bid), m_sub_bid(sub_bid), m_parent_nid(parent_nid), m_database(std::move(db)) {}

node_impl::node_impl(std::shared_ptr<node_impl> container, node_id nid, block_id data_bid, block_id sub_bid)
    : m_nid(nid), m_data_bid(data_bid), m_sub_bid(sub_bid), m_parent_nid(0), m_container(std::move(container)) {
    m_database = m_container->m_database;
}

node_impl::node_impl(const node_impl& other)
    : std::enable_shared_from_this<node_impl>(),
      m_nid(other.m_nid),
      m_data_bid(other.m_data_bid),
      m_sub_bid(other.m_sub_bid),
      m_data_tree(other.m_data_tree),
      m_subnode_tree(other.m_subnode_tree),
      m_parent_nid(other.m_parent_nid),
      m_container(other.m_container),
      m_database(other.m_database) {}

block_id node_impl::get_data_id() const { return m_data_tree ? m_data_tree->m_bid : m_data_bid; }

block_id node_impl::get_sub_id() const { return m_subnode_tree ? m_subnode_tree->m_bid : m_sub_bid; }

std::uint64_t node_impl::size() { return ensure_data_tree()->size(); }

std::shared_ptr<data_tree> node_impl::ensure_data_tree() {
    std::lock_guard<boost::recursive_mutex> lock(m_lock);
    if (!m_data_tree) {
        m_data_tree = m_database->read_data_tree(m_database, m_data_bid);
    }
    return m_data_tree;
}

std::shared_ptr<subnode_tree> node_impl::ensure_subnode_tree() {
    std::lock_guard<boost::recursive_mutex> lock(m_lock);
    if (!m_subnode_tree) {
        m_subnode_tree = m_database->read_subnode_tree(m_database, m_sub_bid);
    }
    return m_subnode_tree;
}

std::shared_ptr<data_tree>& node_impl::data_tree_ref() {
    ensure_data_tree();
    return m_data_tree;
}

std::uint64_t node_impl::read_data(const std::shared_ptr<data_tree>& tree, std::vector<std::uint8_t>& buffer,
                                   std::uint32_t offset) {
    if (buffer.empty()) {
        return 0;
    }
    if (offset >= tree->size()) {
        throw std::out_of_range("offset >= size()");
    }
    return tree->read(buffer.data(), buffer.size(), offset);
}

std::uint64_t node_impl::write_data(std::shared_ptr<data_tree> tree, const std::vector<std::uint8_t>& buffer,
                                    std::uint32_t offset, std::shared_ptr<data_tree>& owner) {
    if (buffer.empty()) {
        return 0;
    }
    if (offset >= tree->size()) {
        throw std::out_of_range("offset >= size()");
    }
    return tree->write(buffer.data(), buffer.size(), offset, owner);
}

std::uint64_t node_impl::read(std::vector<std::uint8_t>& buffer, std::uint32_t offset) {
    return read_data(ensure_data_tree(), buffer, offset);
}

std::uint64_t node_impl::write(const std::vector<std::uint8_t>& buffer, std::uint32_t offset) {
    auto tree = ensure_data_tree();
    return write_data(tree, buffer, offset, m_data_tree);
}

void node_impl::resize(std::uint64_t new_size) {
    auto tree = ensure_data_tree();
    tree->resize(new_size, m_data_tree);
}

node node_impl::lookup_subnode(node_id nid) {
    auto tree = ensure_subnode_tree();
    const subnode_entry& entry = tree->lookup(nid);
    return node(std::make_shared<node_impl>(shared_from_this(), entry.nid, entry.data_bid, entry.sub_bid));
}

node node_impl::create_subnode(node_id nid) {
    auto tree = ensure_subnode_tree();
    try {
        tree->lookup(nid);
    } catch (const key_not_found<unsigned int>&) {
        return node(std::make_shared<node_impl>(shared_from_this(), nid, 0, 0));
    }
    throw duplicate_key<unsigned int>(nid);
}

void node_impl::save_subnode(const std::shared_ptr<node_impl>& child) {
    auto tree = ensure_subnode_tree();
    const node_id nid = child->m_nid;
    const subnode_entry entry{nid, child->get_data_id(), child->get_sub_id()};
    bool present = true;
    try {
        tree->lookup(nid);
    } catch (const key_not_found<unsigned int>&) {
        present = false;
    }
    {
        std::lock_guard<boost::recursive_mutex> lock(m_lock);
        if (present) {
            m_subnode_tree = std::dynamic_pointer_cast<subnode_tree>(m_subnode_tree->modify(nid, entry));
        } else {
            auto result = m_subnode_tree->insert(nid, entry);
            auto first = std::dynamic_pointer_cast<subnode_tree>(result.first);
            m_subnode_tree = first;
            if (result.second) {
                auto sibling = std::dynamic_pointer_cast<subnode_tree>(result.second);
                m_subnode_tree = m_database->create_subnode_index({first, sibling});
            }
        }
    }
    child->write_blocks();
}

void node_impl::save() {
    ensure_data_tree();
    ensure_subnode_tree();
    if (m_container) {
        m_container->save_subnode(shared_from_this());
        m_container->save();
        return;
    }
    const nbt_record record{m_nid, get_data_id(), get_sub_id(), m_parent_nid};
    std::vector<nbt_update> updates{m_database->make_nbt_update(record, 0)};
    m_database->apply_nbt_updates(updates);
    write_blocks();
}

void node_impl::write_blocks() {
    auto data = ensure_data_tree();
    auto sub = ensure_subnode_tree();
    std::vector<bbt_update> updates;
    if (data->m_bid != data->m_stored_bid) {
        write_data_tree(data, updates);
        m_database->apply_bbt_updates(updates);
    }
    if (sub->m_bid != sub->m_stored_bid) {
        write_subnode_tree(sub, updates);
        m_database->apply_bbt_updates(updates);
    }
}

void node_impl::write_data_tree(const std::shared_ptr<data_tree>& tree, std::vector<bbt_update>& list) {
    if (tree->m_bid == tree->m_stored_bid) {
        return;
    }
    if (tree->m_location == 0 && tree->m_bid != 0) {
        if (tree->m_stored_bid != 0) {
            list.push_back(m_database->make_bbt_update({tree->m_stored_bid, 0, 0, 0}, bbt_update_release));
        }
        if (tree->is_index()) {
            auto index = std::static_pointer_cast<data_index>(tree);
            // Children are written before their index block. A child that was
            // never loaded is unchanged and keeps its block.
            for (std::uint32_t i = 0; i < index->m_child_blocks.size(); ++i) {
                auto child = get_data_child(tree, i, false);
                if (child) {
                    index->m_child_ids[i] = child->m_bid;
                    write_data_tree(child, list);
                }
            }
        }
        m_database->write_data_block(tree);
    }
    if (tree->m_bid != 0) {
        list.push_back(
            m_database->make_bbt_update({tree->m_bid, tree->m_location, tree->m_disk_size, 2}, bbt_update_enter));
    }
    if (tree->m_stored_bid == 0) {
        tree->m_stored_bid = tree->m_bid;
        tree->m_modified = false;
    }
}

void node_impl::write_subnode_tree(const std::shared_ptr<subnode_tree>& tree, std::vector<bbt_update>& list) {
    if (tree->m_bid == tree->m_stored_bid) {
        return;
    }
    if (tree->m_location == 0 && tree->m_bid != 0) {
        if (tree->m_stored_bid != 0) {
            list.push_back(m_database->make_bbt_update({tree->m_stored_bid, 0, 0, 0}, bbt_update_release));
        }
        // An index block is written before its children.
        m_database->write_subnode_block(tree);
        if (tree->m_level != 0) {
            for (std::uint32_t i = 0; i < tree->child_count(); ++i) {
                write_subnode_tree(get_subnode_child(tree, i), list);
            }
        }
        list.push_back(
            m_database->make_bbt_update({tree->m_bid, tree->m_location, tree->m_disk_size, 2}, bbt_update_enter));
    }
    if (tree->m_stored_bid == 0) {
        tree->m_stored_bid = tree->m_bid;
        tree->m_modified = false;
    }
}

void node_impl::share_blocks_from(node_impl& other) {
    auto data = other.ensure_data_tree();
    auto sub = other.ensure_subnode_tree();
    std::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_data_tree = data;
    data->m_stored_bid = 0;
    data->m_shared = true;
    if (data->m_bid != 0) {
        data->m_modified = true;
    }
    m_subnode_tree = sub;
    sub->m_stored_bid = 0;
    sub->m_shared = true;
    if (sub->m_bid != 0) {
        sub->m_modified = true;
    }
}

std::uint64_t node_impl::total_size() {
    std::vector<block_id> path;
    std::map<block_id, std::uint64_t> known;
    return total_size_below(path, known);
}

std::uint64_t node_impl::total_size_below(std::vector<block_id>& path, std::map<block_id, std::uint64_t>& known) {
    std::uint64_t total = size();
    const block_id sub = get_sub_id();
    if (sub == 0) {
        return total;
    }
    if (const auto it = known.find(sub); it != known.end()) {
        return total + it->second;
    }
    if (std::find(path.begin(), path.end(), sub) != path.end()) {
        throw database_corrupt("sub-node tree holds a node that holds it");
    }
    if (path.size() >= max_subnode_depth) {
        throw database_corrupt("sub-nodes nested deeper than a message store nests them");
    }
    path.push_back(sub);
    std::uint64_t below = 0;
    for (auto it = subnode_begin(), end = subnode_end(); it != end; ++it) {
        below += lookup_subnode(it->nid)->total_size_below(path, known);
    }
    path.pop_back();
    known.emplace(sub, below);
    return total + below;
}

subnode_iterator node_impl::subnode_begin() {
    subnode_iterator it;
    it.m_tree = ensure_subnode_tree();
    it.m_node = shared_from_this();
    btree_begin<node_id, subnode_entry>(*it.m_tree, it.m_iter);
    return it;
}

subnode_iterator node_impl::subnode_end() {
    subnode_iterator it;
    it.m_tree = ensure_subnode_tree();
    it.m_node = shared_from_this();
    btree_end<node_id, subnode_entry>(*it.m_tree, it.m_iter);
    return it;
}

node node_impl::subnode_at(const subnode_iterator& it) {
    const subnode_entry& entry = *it;
    auto container = it.m_node ? it.m_node : shared_from_this();
    node sub(std::make_shared<node_impl>(container, entry.nid, entry.data_bid, entry.sub_bid));
    return sub;
}

// ---- node ----

node::node(std::shared_ptr<node_impl> impl) : m_pimpl(std::move(impl)) {}

node::node(const node& other) : m_pimpl(other.m_pimpl ? std::make_shared<node_impl>(*other.m_pimpl) : nullptr) {}

node& node::operator=(const node& other) {
    if (this != &other) {
        m_pimpl = other.m_pimpl ? std::make_shared<node_impl>(*other.m_pimpl) : nullptr;
    }
    return *this;
}

// ---- children of index blocks ----

std::shared_ptr<data_tree> get_data_child(const std::shared_ptr<data_tree>& index, std::uint32_t i, bool create) {
    if (!index->is_index()) {
        throw std::logic_error("a data leaf has no children");
    }
    auto& block = static_cast<data_index&>(*index);
    std::lock_guard<std::mutex> lock(block.m_lock);
    if (i >= block.m_child_blocks.size()) {
        throw std::out_of_range("index >= m_child_blocks.size()");
    }
    if (!block.m_child_blocks[i] && create) {
        auto db = block.m_db.lock();
        if (!db) {
            throw std::logic_error("data tree used after its database was closed");
        }
        if (block.m_child_ids[i] == 0) {
            block.m_child_blocks[i] = block.m_level == 1 ? db->create_data_leaf(db, block.m_child_capacity)
                                                         : db->create_data_index(db, block.m_child_capacity);
        } else {
            auto child = db->read_data_tree(db, block.m_child_ids[i]);
            // An XBLOCK names data blocks, an XXBLOCK names XBLOCKs.
            const bool fits = block.m_level == 1
                                  ? !child->is_index()
                                  : child->is_index() && static_cast<data_index&>(*child).m_level == block.m_level - 1;
            if (!fits) {
                throw database_corrupt("data index block names a block of the wrong level");
            }
            block.m_child_blocks[i] = std::move(child);
        }
    }
    return block.m_child_blocks[i];
}

std::shared_ptr<subnode_tree> get_subnode_child(const std::shared_ptr<subnode_tree>& index, std::uint32_t i) {
    auto* block = dynamic_cast<subnode_nonleaf*>(index.get());
    if (!block) {
        throw std::logic_error("a sub-node leaf has no children");
    }
    std::lock_guard<std::mutex> lock(block->m_lock);
    if (i >= block->m_entries.size()) {
        throw std::out_of_range("index >= child_count()");
    }
    if (!block->m_children[i]) {
        auto db = block->m_db.lock();
        if (!db) {
            throw std::logic_error("sub-node tree used after its database was closed");
        }
        auto child = db->read_subnode_tree(db, block->m_entries[i].bid);
        // A sub-node index block names sub-node leaf blocks only.
        if (child->m_level != 0) {
            throw database_corrupt("sub-node index block names another index block");
        }
        block->m_children[i] = std::move(child);
    }
    return block->m_children[i];
}

}  // namespace pst
