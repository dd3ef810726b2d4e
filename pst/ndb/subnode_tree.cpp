#include "pst/ndb/subnode_tree.h"

#include "pst/ndb/node_database.h"
#include "pst/ndb/node.h"

#include <stdexcept>

namespace pst {

void subnode_tree::remove(const node_id&) { throw not_implemented("sub-nodes are never removed"); }

std::shared_ptr<node_database> subnode_tree::database() const {
    auto db = m_db.lock();
    if (!db) {
        throw std::logic_error("sub-node tree used after its database was closed");
    }
    return db;
}

void subnode_tree::prepare_copy(const subnode_tree& original) {
    start_copy_of(original, true);
    m_level = original.m_level;
}

// ---- subnode_leaf ----

std::shared_ptr<subnode_leaf> subnode_leaf::writable() {
    auto self = std::dynamic_pointer_cast<subnode_leaf>(shared_from_this());
    if (is_frozen()) {
        auto copy = std::make_shared<subnode_leaf>();
        copy->prepare_copy(*this);
        copy->m_entries = m_entries;
        return copy;
    }
    mark_changed(true);
    return self;
}

subnode_leaf::insert_result subnode_leaf::insert(const node_id& key, const subnode_entry& value) {
    auto target = writable();
    subnode_entry entry = value;
    entry.nid = key;
    const int pos = target->binary_search(key);
    if (pos != -1 && target->m_entries[static_cast<std::size_t>(pos)].nid == key) {
        target->m_entries[static_cast<std::size_t>(pos)] = entry;
        return {target, nullptr};
    }
    target->m_entries.insert(target->m_entries.begin() + (pos + 1), entry);
    if (target->m_entries.size() <= subnode_leaf_max_entries) {
        return {target, nullptr};
    }
    // Split: the upper half goes into a new leaf to the right.
    const std::size_t half = target->m_entries.size() / 2;
    auto sibling = std::make_shared<subnode_leaf>();
    sibling->m_db = m_db;
    sibling->m_bid = database()->alloc_bid(true);
    sibling->m_modified = true;
    sibling->m_entries.assign(target->m_entries.begin() + static_cast<std::ptrdiff_t>(half), target->m_entries.end());
    target->m_entries.resize(half);
    return {target, sibling};
}

std::shared_ptr<btree_node<node_id, subnode_entry>> subnode_leaf::modify(const node_id& key,
                                                                         const subnode_entry& value) {
    const int pos = binary_search(key);
    if (pos == -1 || m_entries[static_cast<std::size_t>(pos)].nid != key) {
        throw key_not_found<node_id>(key);
    }
    auto target = writable();
    target->m_entries[static_cast<std::size_t>(pos)] = value;
    target->m_entries[static_cast<std::size_t>(pos)].nid = key;
    return target;
}

// ---- subnode_nonleaf ----

std::shared_ptr<subnode_nonleaf> subnode_nonleaf::writable() {
    auto self = std::dynamic_pointer_cast<subnode_nonleaf>(shared_from_this());
    if (is_frozen()) {
        auto copy = std::make_shared<subnode_nonleaf>();
        copy->prepare_copy(*this);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            copy->m_entries = m_entries;
            copy->m_children = m_children;
        }
        for (auto& child : copy->m_children) {
            if (child) {
                child->m_shared = true;
            }
        }
        return copy;
    }
    mark_changed(true);
    return self;
}

std::shared_ptr<btree_node<node_id, subnode_entry>> subnode_nonleaf::get_child(unsigned int pos) {
    auto self = std::dynamic_pointer_cast<subnode_tree>(shared_from_this());
    return get_subnode_child(self, pos);
}

std::shared_ptr<const btree_node<node_id, subnode_entry>> subnode_nonleaf::get_child(unsigned int pos) const {
    auto self = std::const_pointer_cast<subnode_tree>(shared_from_this());
    return get_subnode_child(self, pos);
}

subnode_nonleaf::insert_result subnode_nonleaf::insert(const node_id& key, const subnode_entry& value) {
    if (m_entries.empty()) {
        throw std::logic_error("sub-node index block without children");
    }
    int pos = binary_search(key);
    if (pos == -1) {
        pos = 0;
    }
    const auto p = static_cast<std::size_t>(pos);
    // Refuse, before anything changes, an insertion that would split a child
    // of a full index block: a sub-node tree has at most two levels.
    {
        auto child = get_subnode_child(std::dynamic_pointer_cast<subnode_tree>(shared_from_this()),
                                       static_cast<std::uint32_t>(p));
        bool present = true;
        try {
            child->lookup(key);
        } catch (const key_not_found<node_id>&) {
            present = false;
        }
        if (!present && child->num_values() >= subnode_leaf_max_entries &&
            m_entries.size() >= subnode_nonleaf_max_entries) {
            throw std::length_error("sub-node tree full: no room for another sub-node");
        }
    }
    auto target = writable();
    auto child = get_subnode_child(target, static_cast<std::uint32_t>(p));
    auto result = child->insert(key, value);
    auto first = std::dynamic_pointer_cast<subnode_tree>(result.first);
    auto sibling = std::dynamic_pointer_cast<subnode_tree>(result.second);
    target->m_children[p] = first;
    target->m_entries[p] = {first->get_key(0), first->m_bid};
    if (sibling) {
        target->m_entries.insert(target->m_entries.begin() + static_cast<std::ptrdiff_t>(p + 1),
                                 {sibling->get_key(0), sibling->m_bid});
        target->m_children.insert(target->m_children.begin() + static_cast<std::ptrdiff_t>(p + 1), sibling);
    }
    return {target, nullptr};
}

std::shared_ptr<btree_node<node_id, subnode_entry>> subnode_nonleaf::modify(const node_id& key,
                                                                            const subnode_entry& value) {
    const int pos = binary_search(key);
    if (pos == -1) {
        throw key_not_found<node_id>(key);
    }
    const auto p = static_cast<std::size_t>(pos);
    // Fail on an absent key before anything changes.
    get_subnode_child(std::dynamic_pointer_cast<subnode_tree>(shared_from_this()), static_cast<std::uint32_t>(p))
        ->lookup(key);
    auto target = writable();
    auto child = get_subnode_child(target, static_cast<std::uint32_t>(p));
    auto changed = std::dynamic_pointer_cast<subnode_tree>(child->modify(key, value));
    target->m_children[p] = changed;
    target->m_entries[p].bid = changed->m_bid;
    return target;
}

}  // namespace pst
