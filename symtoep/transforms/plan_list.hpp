// Walks shared by the three plan lists (sine transform, its back-end-only
// variant, real Fourier transform).
//
// Each list is a head record of the node type whose `next` points at the
// newest plan; plans are singly linked and looked up by their length `n`
// from the front.  Only the walks live here: each module frees its own
// nodes.
#pragma once

#include <cstdint>

#include "symtoep/common/types.hpp"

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

}  // namespace symtoep::plan_list
