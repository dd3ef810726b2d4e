#include "pst/ndb/data_tree.h"

#include "pst/ndb/node_database.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/node.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace pst {

std::uint16_t data_level_for(std::uint64_t size) {
    if (size > max_data_size) {
        throw std::length_error("node data larger than 4294967295 bytes");
    }
    if (size <= page_size) {
        return 0;
    }
    if (size <= xblock_capacity) {
        return 1;
    }
    return 2;
}

std::uint64_t data_capacity_of_level(std::uint16_t level) {
    switch (level) {
    case 0:
        return page_size;
    case 1:
        return xblock_capacity;
    default:
        return std::min<std::uint64_t>(xblock_capacity * data_index_max_children, max_data_size);
    }
}

std::shared_ptr<node_database> data_tree::database() const {
    auto db = m_db.lock();
    if (!db) {
        throw std::logic_error("data tree used after its database was closed");
    }
    return db;
}

void data_tree::prepare_copy(const data_tree& original, bool internal) {
    start_copy_of(original, internal);
    m_size = original.m_size;
}

// ---- data_leaf ----

std::shared_ptr<data_leaf> data_leaf::writable(std::shared_ptr<data_tree>& owner) {
    auto self = std::static_pointer_cast<data_leaf>(shared_from_this());
    if (is_frozen()) {
        auto copy = std::make_shared<data_leaf>();
        copy->prepare_copy(*this, false);
        copy->m_data = m_data;
        owner = copy;
        return copy;
    }
    mark_changed(false);
    return self;
}

std::uint64_t data_leaf::read(std::uint8_t* dest, std::uint64_t count, std::uint32_t offset) {
    if (offset >= m_data.size()) {
        return 0;
    }
    const std::uint64_t n = std::min<std::uint64_t>(count, m_data.size() - offset);
    std::memcpy(dest, m_data.data() + offset, n);
    return n;
}

std::uint64_t data_leaf::write(const std::uint8_t* src, std::uint64_t count, std::uint32_t offset,
                               std::shared_ptr<data_tree>& owner) {
    if (count == 0) {
        return 0;
    }
    if (static_cast<std::uint64_t>(offset) + count > m_size) {
        throw std::out_of_range("write past the end of the data");
    }
    auto keep = shared_from_this();
    auto target = writable(owner);
    std::memcpy(target->m_data.data() + offset, src, count);
    return count;
}

void data_leaf::resize(std::uint64_t new_size, std::shared_ptr<data_tree>& owner) {
    const std::uint16_t level = data_level_for(new_size);
    if (level == 0) {
        resize_keep_level(new_size, owner);
        return;
    }
    // Grow into an index whose first child is this leaf.
    auto keep = shared_from_this();
    auto db = database();
    auto index = std::static_pointer_cast<data_index>(db->create_data_index(db, xblock_capacity));
    index->m_child_ids.push_back(m_bid);
    index->m_child_blocks.push_back(keep);
    index->m_size = m_size;
    owner = index;
    index->resize(new_size, owner);
}

void data_leaf::resize_keep_level(std::uint64_t new_size, std::shared_ptr<data_tree>& owner) {
    if (new_size > page_size) {
        throw std::length_error("data block larger than 8176 bytes");
    }
    if (new_size == m_size) {
        return;
    }
    auto keep = shared_from_this();
    auto target = writable(owner);
    target->m_data.resize(new_size, 0);
    target->m_size = new_size;
}

std::shared_ptr<data_tree> data_leaf::get_page(std::uint32_t i) {
    if (i >= page_count()) {
        throw std::out_of_range("page >= page_count()");
    }
    return shared_from_this();
}

// ---- data_index ----

std::shared_ptr<data_index> data_index::writable(std::shared_ptr<data_tree>& owner) {
    auto self = std::static_pointer_cast<data_index>(shared_from_this());
    if (is_frozen()) {
        auto copy = std::make_shared<data_index>();
        copy->prepare_copy(*this, true);
        copy->m_level = m_level;
        copy->m_child_capacity = m_child_capacity;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            copy->m_child_ids = m_child_ids;
            copy->m_child_blocks = m_child_blocks;
        }
        // The loaded children are now held by two index blocks: neither may
        // change them in place.
        for (auto& child : copy->m_child_blocks) {
            if (child) {
                child->m_shared = true;
            }
        }
        owner = copy;
        return copy;
    }
    mark_changed(true);
    return self;
}

std::uint64_t data_index::read(std::uint8_t* dest, std::uint64_t count, std::uint32_t offset) {
    if (offset >= m_size) {
        return 0;
    }
    auto self = shared_from_this();
    std::uint64_t done = 0;
    std::uint64_t pos = offset;
    count = std::min<std::uint64_t>(count, m_size - offset);
    while (done < count) {
        const auto i = static_cast<std::uint32_t>(pos / m_child_capacity);
        const std::uint64_t in_child = pos % m_child_capacity;
        const std::uint64_t n = std::min<std::uint64_t>(count - done, m_child_capacity - in_child);
        auto child = get_data_child(self, i, true);
        const std::uint64_t got = child->read(dest + done, n, static_cast<std::uint32_t>(in_child));
        if (got != n) {
            throw database_corrupt("data block shorter than its index block records");
        }
        done += n;
        pos += n;
    }
    return done;
}

std::uint64_t data_index::write(const std::uint8_t* src, std::uint64_t count, std::uint32_t offset,
                                std::shared_ptr<data_tree>& owner) {
    if (count == 0) {
        return 0;
    }
    if (static_cast<std::uint64_t>(offset) + count > m_size) {
        throw std::out_of_range("write past the end of the data");
    }
    auto keep = shared_from_this();
    auto target = writable(owner);
    std::uint64_t done = 0;
    std::uint64_t pos = offset;
    while (done < count) {
        const auto i = static_cast<std::uint32_t>(pos / m_child_capacity);
        const std::uint64_t in_child = pos % m_child_capacity;
        const std::uint64_t n = std::min<std::uint64_t>(count - done, m_child_capacity - in_child);
        auto child = get_data_child(target, i, true);
        child->write(src + done, n, static_cast<std::uint32_t>(in_child), target->m_child_blocks[i]);
        target->m_child_ids[i] = target->m_child_blocks[i]->m_bid;
        done += n;
        pos += n;
    }
    return done;
}

void data_index::resize(std::uint64_t new_size, std::shared_ptr<data_tree>& owner) {
    const std::uint16_t level = data_level_for(new_size);
    auto keep = shared_from_this();
    if (level > m_level) {
        // Grow one level: a new index whose first child is this one.
        auto db = database();
        auto index = std::static_pointer_cast<data_index>(
            db->create_data_index(db, data_capacity_of_level(static_cast<std::uint16_t>(m_level + 1))));
        index->m_child_ids.push_back(m_bid);
        index->m_child_blocks.push_back(keep);
        index->m_size = m_size;
        owner = index;
        index->resize(new_size, owner);
        return;
    }
    if (level < m_level) {
        // Shrink one level: the first child becomes the root.
        auto first = get_data_child(keep, 0, true);
        if (is_frozen()) {
            first->m_shared = true;
        }
        owner = first;
        first->resize(new_size, owner);
        return;
    }
    resize_keep_level(new_size, owner);
}

void data_index::resize_keep_level(std::uint64_t new_size, std::shared_ptr<data_tree>& owner) {
    if (new_size == m_size && !m_child_ids.empty()) {
        return;
    }
    if (new_size == 0 || new_size > data_capacity_of_level(m_level)) {
        throw std::length_error("data size does not fit the index block's level");
    }
    auto keep = shared_from_this();
    const std::uint64_t old_size = m_size;
    auto target = writable(owner);
    const std::size_t old_count = target->m_child_ids.size();
    const std::size_t new_count = static_cast<std::size_t>((new_size + m_child_capacity - 1) / m_child_capacity);
    // Sizes of the kept children, from the old size.
    std::vector<std::uint64_t> old_sizes(old_count);
    for (std::size_t i = 0; i < old_count; ++i) {
        old_sizes[i] = (i + 1 < old_count) ? m_child_capacity : old_size - m_child_capacity * (old_count - 1);
    }
    if (new_count < old_count) {
        target->m_child_ids.resize(new_count);
        target->m_child_blocks.resize(new_count);
    }
    auto db = database();
    for (std::size_t i = 0; i < new_count; ++i) {
        const std::uint64_t want =
            (i + 1 < new_count) ? m_child_capacity : new_size - m_child_capacity * (new_count - 1);
        if (i < old_count) {
            if (old_sizes[i] == want) {
                continue;
            }
            auto child = get_data_child(target, static_cast<std::uint32_t>(i), true);
            child->resize_keep_level(want, target->m_child_blocks[i]);
        } else {
            std::shared_ptr<data_tree> child =
                m_level == 1 ? db->create_data_leaf(db, m_child_capacity) : db->create_data_index(db, m_child_capacity);
            target->m_child_ids.push_back(child->m_bid);
            target->m_child_blocks.push_back(child);
            child->resize_keep_level(want, target->m_child_blocks[i]);
        }
        target->m_child_ids[i] = target->m_child_blocks[i]->m_bid;
    }
    target->m_size = new_size;
}

std::shared_ptr<data_tree> data_index::get_page(std::uint32_t i) {
    if (i >= page_count()) {
        throw std::out_of_range("page >= page_count()");
    }
    auto self = shared_from_this();
    if (m_level == 1) {
        return get_data_child(self, i, true);
    }
    const auto pages_per_child = static_cast<std::uint32_t>(m_child_capacity / page_size);
    return get_data_child(self, i / pages_per_child, true)->get_page(i % pages_per_child);
}

}  // namespace pst
