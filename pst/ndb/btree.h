// The node interface shared by the library's sorted key/value trees (the
// B-trees on heap and the sub-node trees), and the iterator that walks them.
//
// An iterator carries its own path from the root: the leaf it stands in, the
// position in that leaf, and the (index node, position) pairs above it. The
// iterator holds plain pointers: whoever walks a tree keeps its root alive for
// as long as the iterator is used (every index node keeps its loaded children).
#pragma once

#include "pst/ndb/exceptions.h"

#include <memory>
#include <utility>
#include <vector>

namespace pst {

template <typename K, typename V>
class btree_node;
template <typename K, typename V>
class btree_node_leaf;
template <typename K, typename V>
class btree_node_nonleaf;

template <typename K, typename V>
struct btree_iterator {
    // The leaf the iterator stands in; null only while a step is passed up.
    const btree_node_leaf<K, V>* m_leaf = nullptr;
    // Position in m_leaf; equal to the leaf's count at the end.
    int m_leaf_pos = 0;
    // (index node, position) from the root down to the current leaf's parent.
    std::vector<std::pair<const btree_node_nonleaf<K, V>*, int>> m_path;

    bool operator==(const btree_iterator& other) const {
        return m_leaf == other.m_leaf && m_leaf_pos == other.m_leaf_pos;
    }
    bool operator!=(const btree_iterator& other) const { return !(*this == other); }
};

template <typename K, typename V>
class btree_node {
public:
    // What insert hands back: the tree to use from now on, and a sibling split
    // off from it (null when the node did not split).
    using insert_result = std::pair<std::shared_ptr<btree_node>, std::shared_ptr<btree_node>>;

    virtual ~btree_node() = default;

    // The value stored under key; key_not_found<K> when absent.
    virtual const V& lookup(const K& key) const = 0;
    // The key at a position of this node (a record of a leaf, the lowest key
    // of a child of an index node).
    virtual const K& get_key(unsigned int pos) const = 0;
    // Records of a leaf, children of an index node.
    virtual unsigned int num_values() const = 0;

    virtual void first(btree_iterator<K, V>& iter) const = 0;
    virtual void last(btree_iterator<K, V>& iter) const = 0;
    virtual void next(btree_iterator<K, V>& iter) const = 0;
    virtual void prev(btree_iterator<K, V>& iter) const = 0;

    virtual insert_result insert(const K& key, const V& value) = 0;
    // Replaces the value of an existing key; returns the tree to use.
    virtual std::shared_ptr<btree_node> modify(const K& key, const V& value) = 0;
    virtual void remove(const K& key) = 0;

    // The key's position when this node holds it, else the position of the
    // last key below it; -1 when every key is above it or the node is empty.
    // Keys compare as unsigned integers.
    int binary_search(const K& key) const {
        int end = static_cast<int>(num_values());
        int lo = 0;
        int mid = end / 2;
        while (mid < end) {
            const K& k = get_key(static_cast<unsigned int>(mid));
            if (k < key) {
                lo = mid + 1;
            } else if (k == key) {
                return mid;
            } else {
                end = mid;
            }
            mid = (lo + end) / 2;
        }
        return mid - 1;
    }
};

template <typename K, typename V>
class btree_node_leaf : public virtual btree_node<K, V> {
public:
    virtual const V& get_value(unsigned int pos) const = 0;

    const V& lookup(const K& key) const override {
        const int pos = this->binary_search(key);
        if (pos == -1 || !(this->get_key(static_cast<unsigned int>(pos)) == key)) {
            throw key_not_found<K>(key);
        }
        return get_value(static_cast<unsigned int>(pos));
    }

    void first(btree_iterator<K, V>& iter) const override {
        iter.m_leaf = this;
        iter.m_leaf_pos = 0;
    }

    void last(btree_iterator<K, V>& iter) const override {
        iter.m_leaf = this;
        iter.m_leaf_pos = static_cast<int>(this->num_values()) - 1;
    }

    void next(btree_iterator<K, V>& iter) const override {
        const int count = static_cast<int>(this->num_values());
        if (iter.m_leaf_pos >= count) {
            iter.m_leaf_pos = count;  // at the end: stay there
            return;
        }
        ++iter.m_leaf_pos;
        if (iter.m_leaf_pos == count && later_leaf_exists(iter)) {
            iter.m_leaf = nullptr;
            iter.m_path.back().first->next(iter);
        }
    }

    void prev(btree_iterator<K, V>& iter) const override {
        if (iter.m_leaf_pos > 0) {
            --iter.m_leaf_pos;
            return;
        }
        for (const auto& step : iter.m_path) {
            if (step.second != 0) {
                iter.m_leaf = nullptr;
                iter.m_path.back().first->prev(iter);
                return;
            }
        }
        iter.m_leaf_pos = 0;  // at the first record: stay there
    }

private:
    static bool later_leaf_exists(const btree_iterator<K, V>& iter) {
        for (const auto& step : iter.m_path) {
            if (step.second + 1 < static_cast<int>(step.first->num_values())) {
                return true;
            }
        }
        return false;
    }
};

template <typename K, typename V>
class btree_node_nonleaf : public virtual btree_node<K, V> {
public:
    // The child at a position, loaded on first use.
    virtual std::shared_ptr<btree_node<K, V>> get_child(unsigned int pos) = 0;
    virtual std::shared_ptr<const btree_node<K, V>> get_child(unsigned int pos) const = 0;

    const V& lookup(const K& key) const override {
        const int pos = this->binary_search(key);
        if (pos == -1) {
            throw key_not_found<K>(key);
        }
        return get_child(static_cast<unsigned int>(pos))->lookup(key);
    }

    void first(btree_iterator<K, V>& iter) const override {
        iter.m_path.emplace_back(this, 0);
        get_child(0)->first(iter);
    }

    void last(btree_iterator<K, V>& iter) const override {
        const int pos = static_cast<int>(this->num_values()) - 1;
        iter.m_path.emplace_back(this, pos);
        get_child(static_cast<unsigned int>(pos))->last(iter);
    }

    void next(btree_iterator<K, V>& iter) const override {
        auto& step = iter.m_path.back();
        ++step.second;
        if (step.second < static_cast<int>(this->num_values())) {
            get_child(static_cast<unsigned int>(step.second))->first(iter);
        } else if (iter.m_path.size() > 1) {
            iter.m_path.pop_back();
            iter.m_path.back().first->next(iter);
        }
    }

    void prev(btree_iterator<K, V>& iter) const override {
        auto& step = iter.m_path.back();
        if (step.second != 0) {
            --step.second;
            get_child(static_cast<unsigned int>(step.second))->last(iter);
        } else if (iter.m_path.size() > 1) {
            iter.m_path.pop_back();
            iter.m_path.back().first->prev(iter);
        }
    }
};

// Positions an iterator on the first record of the tree under root.
template <typename K, typename V>
void btree_begin(const btree_node<K, V>& root, btree_iterator<K, V>& iter) {
    iter.m_path.clear();
    root.first(iter);
}

// Positions an iterator one past the last record of the tree under root.
template <typename K, typename V>
void btree_end(const btree_node<K, V>& root, btree_iterator<K, V>& iter) {
    iter.m_path.clear();
    root.last(iter);
    ++iter.m_leaf_pos;
}

}  // namespace pst
