// Walks shared by the three plan lists (sine transform, its back-end-only
// variant, real Fourier transform).
//
// Each list is a head record of the node type whose `next` points at the
// newest plan; plans are singly linked and looked up by their length `n`
// from the front.  The walks, the release of a node with its descriptor and
// the making of a descriptor-only node live here once; each module adds
// what its own plans hold.
#pragma once

#include <cstdint>
#include <new>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/types.hpp"
#include "symtoep/transforms/dfti.hpp"

namespace symtoep::plan_list {

/// The 32-bit plan length of a vector of `size` elements; false when the
/// vector is longer than any plan can be (2^31 − 1).
inline bool plan_length(index_t size, std::int32_t& n) {
  if (size > INT32_MAX) return false;
  n = static_cast<std::int32_t>(size < 0 ? 0 : size);
  return true;
}

/// The first node after `head` with length n, or null.
template <class Node>
Node* find(const Node& head, std::int32_t n) {
  for (Node* p = head.next; p != nullptr; p = p->next)
    if (p->n == n) return p;
  return nullptr;
}

/// Number of nodes after `head`.
template <class Node>
std::int32_t length(const Node& head) {
  std::int32_t count = 0;
  for (const Node* p = head.next; p != nullptr; p = p->next) ++count;
  return count;
}

/// Links `node` first after `head`.
template <class Node>
void push_front(Node& head, Node* node) {
  node->next = head.next;
  head.next = node;
}

/// Unlinks the k-th node after `head` (k from 1) and returns it; null, with
/// the list unchanged, when k is outside 1 … length(head).
template <class Node>
Node* unlink(Node& head, std::int32_t k) {
  if (k < 1) return nullptr;
  Node* before = &head;
  for (std::int32_t i = 1; i < k && before->next != nullptr; ++i) before = before->next;
  Node* node = before->next;
  if (node == nullptr) return nullptr;
  before->next = node->next;
  node->next = nullptr;
  return node;
}

/// The plan after `head` for a vector of `size` elements, or null.
template <class Node>
Node* lookup(const Node& head, index_t size) {
  std::int32_t n = 0;
  return plan_length(size, n) ? find(head, n) : nullptr;
}

/// True when `head` holds a plan for a vector of `size` elements, making it
/// with `add(head, n)` (status 0 when made) if there is none yet.
template <class Node, class Add>
bool ensure(Node& head, index_t size, Add add) {
  std::int32_t n = 0;
  return plan_length(size, n) && (find(head, n) != nullptr || add(head, n) == 0);
}

/// What a failed ensure() for `size` elements was about: a vector longer
/// than any plan is the caller's, any other failure the plan's memory.
inline failure_kind ensure_failure(index_t size) noexcept {
  return size > INT32_MAX ? failure_kind::argument : failure_kind::memory;
}

/// Frees a node that is no longer linked, with its descriptor if it has one.
template <class Node>
void release(Node* node) {
  if (node->descriptor != nullptr) dfti::dfti_free_descriptor_external(node->descriptor);
  delete node;
}

/// Unlinks and frees the k-th node after `head`; k outside 1 … length
/// changes nothing.
template <class Node>
void remove(Node& head, std::int32_t k) {
  if (Node* node = unlink(head, k)) release(node);
}

/// Frees every node after `head`, one at a time from the front.
template <class Node>
void clear(Node& head) {
  for (std::int32_t count = length(head); count > 0; --count) remove(head, 1);
}

/// Makes a node of length n holding a committed pack-layout descriptor of
/// `transform_length` doubles and links it first.  The node is linked only
/// once committed, so a back end that fails (with an end handler that
/// throws) leaves the list as it was.  A failed node allocation writes
/// `no_memory_line` and gives false.
template <class Node>
bool add_descriptor_node(Node& head, std::int32_t n, std::int64_t transform_length,
                         const char* no_memory_line) {
  Node* node = new (std::nothrow) Node();
  if (node == nullptr) {
    write_line(failure_kind::memory, no_memory_line);
    return false;
  }
  node->n = n;
  struct free_on_unwind {
    Node* node;
    ~free_on_unwind() { delete node; }
  } pending{node};
  dfti::make_pack_descriptor(node->descriptor, transform_length);
  pending.node = nullptr;
  push_front(head, node);
  return true;
}

}  // namespace symtoep::plan_list
