// Hash maps and sets with integer keys. The bucket array is sized once for an
// expected count and never grows; nodes come from a block cache.
#pragma once

#include <cstddef>
#include <new>

#include "esl/esl_alloc_cache.h"
#include "esl/esl_assert.h"
#include "esl/esl_malloc_allocator.h"
#include "esl/esl_os.h"
#include "esl/esl_pointer_vector.h"
#include "esl/esl_types.h"

// Fibonacci-style multiplier: the top bits of the product spread
// consecutive keys over the buckets.
const ESL_UINT64 ESL_HASH_MULTIPLIER = 0x9E37FFFFFFFC0001ULL;

// h = h * 5 + byte over the text, bytes taken as signed. No map uses text keys
// today; the function is kept for callers that need one.
inline ESL_UINT64 esl_text_hash(const char* text)
{
    ESL_UINT64 h = 0;
    for (; *text; ++text)
        h = h * 5 + static_cast<ESL_UINT64>(static_cast<ESL_INT64>(static_cast<signed char>(*text)));
    return h;
}

// The bucket of an integer key: the top bits of the widened key times the
// multiplier (signed keys are sign-extended by the conversion).
template <class K>
struct ESL_Int_Hash
{
    static size_t bucket(K key, unsigned bits)
    {
        return static_cast<size_t>((static_cast<ESL_UINT64>(key) * ESL_HASH_MULTIPLIER) >> (64 - bits));
    }
};

template <class K>
struct esl_hash_set_node
{
    typedef K key_type;
    typedef void value_type;

    K key() const { return key_; }
    void destroy_value() {}

    K key_;
    esl_hash_set_node* next_;
};

// A map node holding a value pointer. With KeyInNode false the key is read from
// the value through its hash_key() member, which saves the key's room per node.
template <class K, class V, bool KeyInNode, class Destroy = ESL_Delete_Destroy>
struct esl_ptr_hash_map_node;

template <class K, class V, class Destroy>
struct esl_ptr_hash_map_node<K, V, true, Destroy>
{
    typedef K key_type;
    typedef V value_type;

    K key() const { return key_; }
    void set(K key, V* value)
    {
        value_ = value;
        key_ = key;
    }
    void destroy_value()
    {
        if (value_)
            Destroy::destroy(value_);
    }

    V* value_;
    K key_;
    esl_ptr_hash_map_node* next_;
};

template <class K, class V, class Destroy>
struct esl_ptr_hash_map_node<K, V, false, Destroy>
{
    typedef K key_type;
    typedef V value_type;

    K key() const { return value_->hash_key(); }
    void set(K, V* value) { value_ = value; }
    void destroy_value()
    {
        if (value_)
            Destroy::destroy(value_);
    }

    V* value_;
    esl_ptr_hash_map_node* next_;
};

template <class Map>
class esl_hash_iterator;
template <class Map>
class esl_hash_const_iterator;

template <class Node, class Hash = ESL_Int_Hash<typename Node::key_type>>
class ESL_Hash_Map_Base
{
public:
    typedef Node node_type;
    typedef typename Node::key_type key_type;
    typedef typename Node::value_type value_type;
    typedef esl_hash_iterator<ESL_Hash_Map_Base> iterator;
    typedef esl_hash_const_iterator<ESL_Hash_Map_Base> const_iterator;

    explicit ESL_Hash_Map_Base(size_t expected = 0, bool owns = true)
        : bits_(0), count_(0), buckets_(nullptr), cache_(sizeof(Node), 8), owns_(owns)
    {
        init(expected);
    }
    ~ESL_Hash_Map_Base()
    {
        clear();
        free_buckets();
    }
    ESL_Hash_Map_Base(const ESL_Hash_Map_Base&) = delete;
    ESL_Hash_Map_Base& operator=(const ESL_Hash_Map_Base&) = delete;

    // Sizes the bucket array for the expected count, dropping any nodes.
    void init(size_t expected)
    {
        clear();
        free_buckets();
        unsigned bits = bits_for(expected);
        size_t count = size_t(1) << bits;
        buckets_ = static_cast<Node**>(ESL_Malloc_Allocator::allocate(count * sizeof(Node*)));
        for (size_t i = 0; i < count; ++i)
            buckets_[i] = nullptr;
        bits_ = bits;
    }
    void free_buckets()
    {
        ESL_OS::free(buckets_);
        buckets_ = nullptr;
        bits_ = 0;
    }

    // No check for an existing key: callers look up first.
    void bind(key_type key, value_type* value) { new_node(key)->set(key, value); }

    Node* find_i(key_type key, size_t* bucket_index = nullptr) const
    {
        size_t b = bucket_of(key);
        if (bucket_index)
            *bucket_index = b;
        for (Node* n = buckets_[b]; n; n = n->next_)
            if (n->key() == key)
                return n;
        return nullptr;
    }
    value_type* find(key_type key) const
    {
        Node* n = find_i(key);
        return n ? n->value_ : nullptr;
    }

    // Unlinks the first node with the key; an owning map destroys its value.
    bool remove(key_type key)
    {
        for (Node** link = &buckets_[bucket_of(key)]; *link; link = &(*link)->next_)
        {
            if ((*link)->key() == key)
            {
                Node* n = *link;
                *link = n->next_;
                release_node(n);
                return true;
            }
        }
        return false;
    }

    void clear()
    {
        for (size_t b = 0; b < bucket_count(); ++b)
        {
            while (Node* n = buckets_[b])
            {
                buckets_[b] = n->next_;
                release_node(n);
            }
        }
    }

    size_t bucket_of(key_type key) const
    {
        ESL_ASSERT(buckets_);
        return Hash::bucket(key, bits_);
    }
    size_t bucket_count() const { return buckets_ ? size_t(1) << bits_ : 0; }
    Node* bucket_head(size_t b) const { return buckets_[b]; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool owns() const { return owns_; }

    iterator begin() { return iterator(*this); }
    const_iterator begin() const { return const_iterator(*this); }

protected:
    // Links a fresh node at the head of its chain: the newest node comes first.
    Node* new_node(key_type key)
    {
        size_t b = bucket_of(key);
        Node* n = new (cache_.alloc()) Node();
        n->next_ = buckets_[b];
        buckets_[b] = n;
        ++count_;
        return n;
    }

private:
    // The smallest power of two above E + E / 5 (120 for E = 0).
    static unsigned bits_for(size_t expected)
    {
        size_t m = expected ? expected + expected / 5 : 120;
        unsigned bits = 0;
        while ((size_t(1) << bits) <= m)
            ++bits;
        return bits;
    }

    void release_node(Node* n)
    {
        if (owns_)
            n->destroy_value();
        n->~Node();
        cache_.free(n);
        --count_;
    }

    unsigned bits_;
    size_t count_;
    Node** buckets_;
    ESL_Alloc_Cache cache_;
    bool owns_;
};

// A map from integer keys to owned (or, with owns false, borrowed) values.
template <class K, class V, class Destroy = ESL_Delete_Destroy>
class ESL_Hash_Map : public ESL_Hash_Map_Base<esl_ptr_hash_map_node<K, V, true, Destroy>>
{
public:
    explicit ESL_Hash_Map(size_t expected = 0, bool owns = true)
        : ESL_Hash_Map_Base<esl_ptr_hash_map_node<K, V, true, Destroy>>(expected, owns)
    {}
};

template <class K>
class ESL_Hash_Set : public ESL_Hash_Map_Base<esl_hash_set_node<K>>
{
public:
    explicit ESL_Hash_Set(size_t expected = 0) : ESL_Hash_Map_Base<esl_hash_set_node<K>>(expected, false) {}

    void bind(K key) { this->new_node(key)->key_ = key; }
    bool contains(K key) const { return this->find_i(key) != nullptr; }
};

// Walks bucket by bucket, and within a bucket from the newest node.
template <class Map, class MapRef, class NodePtr>
class esl_hash_iterator_impl
{
public:
    explicit esl_hash_iterator_impl(MapRef map) : map_(map), bucket_(0), node_(nullptr) { settle(); }

    bool done() const { return node_ == nullptr; }
    NodePtr node() const { return node_; }
    NodePtr operator->() const { return node_; }
    typename Map::key_type key() const { return node_->key(); }

    void next()
    {
        node_ = node_->next_;
        if (!node_)
        {
            ++bucket_;
            settle();
        }
    }

private:
    void settle()
    {
        for (; bucket_ < map_.bucket_count(); ++bucket_)
        {
            node_ = map_.bucket_head(bucket_);
            if (node_)
                return;
        }
    }

    MapRef map_;
    size_t bucket_;
    NodePtr node_;
};

template <class Map>
class esl_hash_iterator : public esl_hash_iterator_impl<Map, Map&, typename Map::node_type*>
{
public:
    explicit esl_hash_iterator(Map& map) : esl_hash_iterator_impl<Map, Map&, typename Map::node_type*>(map) {}
};

template <class Map>
class esl_hash_const_iterator : public esl_hash_iterator_impl<Map, const Map&, const typename Map::node_type*>
{
public:
    explicit esl_hash_const_iterator(const Map& map)
        : esl_hash_iterator_impl<Map, const Map&, const typename Map::node_type*>(map)
    {}
};
