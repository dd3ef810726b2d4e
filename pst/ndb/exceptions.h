// Exceptions of the PST library. Every failure of the library is reported by
// throwing one of these classes or one of the standard exceptions; no
// operation returns an error code.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace pst {

// A lookup did not find its key. The key stays readable from the caught
// object; what() is the same text for every key type.
template <typename K>
class key_not_found : public std::exception {
public:
    explicit key_not_found(const K& key) : m_key(key) {}

    const char* what() const noexcept override { return "key not found"; }
    const K& get_key() const noexcept { return m_key; }

private:
    K m_key;
};

namespace detail {

// The text of duplicate_key<K>: fixed per key type.
template <typename K>
struct duplicate_key_text {
    static constexpr const char* value = "duplicate key";
};
template <>
struct duplicate_key_text<unsigned int> {
    static constexpr const char* value = "Node already exists";
};
template <>
struct duplicate_key_text<unsigned short> {
    static constexpr const char* value = "Property already exists";
};

}  // namespace detail

// An insertion found its key already present. For unsigned int keys (node
// ids, row ids, column tags) what() is "Node already exists"; for unsigned
// short keys (property ids) it is "Property already exists".
template <typename K>
class duplicate_key : public std::exception {
public:
    explicit duplicate_key(const K& key) : m_key(key) {}

    const char* what() const noexcept override { return detail::duplicate_key_text<K>::value; }
    const K& get_key() const noexcept { return m_key; }

private:
    K m_key;
};

// Data read from a node or block does not have the expected form.
class database_corrupt : public std::runtime_error {
public:
    explicit database_corrupt(const std::string& message) : std::runtime_error(message) {}
};

// A signature byte of a structure differs from the required one. The location
// is the file location of the structure (0 where it is not known), the id the
// node or heap id at which it was read.
class sig_mismatch : public database_corrupt {
public:
    sig_mismatch(const std::string& message, std::uint64_t location, std::uint64_t id, std::uint32_t actual,
                 std::uint32_t expected)
        : database_corrupt(message), m_location(location), m_id(id), m_actual(actual), m_expected(expected) {}

    std::uint64_t get_location() const noexcept { return m_location; }
    std::uint64_t get_id() const noexcept { return m_id; }
    std::uint32_t get_actual() const noexcept { return m_actual; }
    std::uint32_t get_expected() const noexcept { return m_expected; }

private:
    std::uint64_t m_location;
    std::uint64_t m_id;
    std::uint32_t m_actual;
    std::uint32_t m_expected;
};

// An operation the library does not support.
class not_implemented : public std::logic_error {
public:
    explicit not_implemented(const std::string& message) : std::logic_error(message) {}
};

}  // namespace pst
